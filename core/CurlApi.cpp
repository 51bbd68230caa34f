#include "core/CurlApi.h"

#include "core/DynamicLibrary.h"

#include <mutex>

namespace {

std::mutex gNameMutex;
QByteArray gLibraryName = TCurlApi::DefaultLibraryName();

// Null when the library cannot be used; the reason goes in `why`.
const TCurlApi* LoadLibrary(const QByteArray& name, QString& why)
{
    // Kept loaded for the rest of the process: the performing threads' multi handles are cleaned up
    // as those threads end, which may be after everything else has gone.
    void* library = DynamicLibrary::Open(name, why);
    if (!library)
        return nullptr;
    static TCurlApi api;
    QString missing;
    bool ok = true;
    ok &= DynamicLibrary::Resolve(library, "curl_global_init", api.GlobalInit, missing);
    ok &= DynamicLibrary::Resolve(library, "curl_easy_init", api.EasyInit, missing);
    ok &= DynamicLibrary::Resolve(library, "curl_easy_setopt", api.EasySetopt, missing);
    ok &= DynamicLibrary::Resolve(library, "curl_easy_getinfo", api.EasyGetinfo, missing);
    ok &= DynamicLibrary::Resolve(library, "curl_easy_cleanup", api.EasyCleanup, missing);
    ok &= DynamicLibrary::Resolve(library, "curl_easy_strerror", api.EasyStrerror, missing);
    ok &= DynamicLibrary::Resolve(library, "curl_slist_append", api.SlistAppend, missing);
    ok &= DynamicLibrary::Resolve(library, "curl_slist_free_all", api.SlistFreeAll, missing);
    ok &= DynamicLibrary::Resolve(library, "curl_share_init", api.ShareInit, missing);
    ok &= DynamicLibrary::Resolve(library, "curl_share_setopt", api.ShareSetopt, missing);
    ok &= DynamicLibrary::Resolve(library, "curl_multi_init", api.MultiInit, missing);
    ok &= DynamicLibrary::Resolve(library, "curl_multi_cleanup", api.MultiCleanup, missing);
    ok &= DynamicLibrary::Resolve(library, "curl_multi_add_handle", api.MultiAddHandle, missing);
    ok &= DynamicLibrary::Resolve(library, "curl_multi_remove_handle", api.MultiRemoveHandle, missing);
    ok &= DynamicLibrary::Resolve(library, "curl_multi_perform", api.MultiPerform, missing);
    ok &= DynamicLibrary::Resolve(library, "curl_multi_poll", api.MultiPoll, missing);
    ok &= DynamicLibrary::Resolve(library, "curl_multi_info_read", api.MultiInfoRead, missing);
    if (!ok) {
        why = QStringLiteral("%1 has no %2").arg(QString::fromLocal8Bit(name), missing);
        return nullptr;
    }
    // libcurl's global set-up runs once, here, before any handle exists. Nothing else in the program
    // calls libcurl: every other use goes through this table, and every thread that wants the table
    // waits in call_once until this returns, so no other thread is inside libcurl while it runs
    // (the rule curl_global_init sets). It also sets up OpenSSL, whose own start is thread-safe,
    // so the main thread's use of it (Qt Network) may carry on meanwhile. A process that linked
    // libcurl itself (a benchmark) shares the one library; its own earlier global init is counted.
    const CURLcode code = api.GlobalInit(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) {
        why = QStringLiteral("curl_global_init failed (%1)").arg(int(code));
        return nullptr;
    }
    return &api;
}

} // namespace

const char* TCurlApi::DefaultLibraryName()
{
    return "libcurl.so.4";
}

const TCurlApi* TCurlApi::Load()
{
    return DynamicLibrary::LoadOnce<TCurlApi>(
        [](QString& why) {
            QByteArray name;
            {
                std::lock_guard lock(gNameMutex);
                name = gLibraryName;
            }
            return LoadLibrary(name, why);
        },
        LoadFailureText());
}

QString TCurlApi::LoadFailureText()
{
    return QStringLiteral("De netwerkbibliotheek (libcurl) kan niet worden geladen.");
}

void TCurlApi::SetLibraryName(const QByteArray& name)
{
    std::lock_guard lock(gNameMutex);
    gLibraryName = name;
}
