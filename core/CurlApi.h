#pragma once
// libcurl, loaded when the first exchange needs it instead of when the program starts: the library and
// everything it pulls in (Kerberos, LDAP, SSH, HTTP/2, ...) cost start-up time the first window does
// not need. The curl headers are used for types and constants only; every call goes through the
// function pointers below.
#include <QByteArray>
#include <QString>

#include <curl/curl.h>

struct TCurlApi
{
    decltype(&curl_global_init) GlobalInit = nullptr;
    decltype(&curl_easy_init) EasyInit = nullptr;
    decltype(&curl_easy_setopt) EasySetopt = nullptr;
    decltype(&curl_easy_getinfo) EasyGetinfo = nullptr;
    decltype(&curl_easy_cleanup) EasyCleanup = nullptr;
    decltype(&curl_easy_strerror) EasyStrerror = nullptr;
    decltype(&curl_slist_append) SlistAppend = nullptr;
    decltype(&curl_slist_free_all) SlistFreeAll = nullptr;
    decltype(&curl_share_init) ShareInit = nullptr;
    decltype(&curl_share_setopt) ShareSetopt = nullptr;
    decltype(&curl_multi_init) MultiInit = nullptr;
    decltype(&curl_multi_cleanup) MultiCleanup = nullptr;
    decltype(&curl_multi_add_handle) MultiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) MultiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) MultiPerform = nullptr;
    decltype(&curl_multi_poll) MultiPoll = nullptr;
    decltype(&curl_multi_info_read) MultiInfoRead = nullptr;

    // The library's file name: "libcurl.so.4", found the way the dynamic linker finds any library.
    static const char* DefaultLibraryName();
    // Loads the library on the first call, from whichever thread makes it; every later call returns the
    // same answer at once. Null when the library or one of its functions is missing: the reason is
    // logged once, and LoadFailureText() is what an exchange then ends with.
    static const TCurlApi* Load();
    static QString LoadFailureText();
    // Another file name to load (tests); only has effect before the first Load().
    static void SetLibraryName(const QByteArray& name);
};
