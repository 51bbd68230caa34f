#pragma once
// libzip, loaded when an update archive is first opened instead of when the program starts. See
// core/DynamicLibrary.h.
#include <QString>

#include <zip.h>

struct TZipApi
{
    decltype(&zip_error_init) ErrorInit = nullptr;
    decltype(&zip_error_fini) ErrorFini = nullptr;
    decltype(&zip_error_strerror) ErrorStrerror = nullptr;
    decltype(&zip_source_buffer_create) SourceBufferCreate = nullptr;
    decltype(&zip_source_free) SourceFree = nullptr;
    decltype(&zip_open_from_source) OpenFromSource = nullptr;
    decltype(&zip_discard) Discard = nullptr;
    decltype(&zip_strerror) Strerror = nullptr;
    decltype(&zip_get_num_entries) GetNumEntries = nullptr;
    decltype(&zip_get_name) GetName = nullptr;
    decltype(&zip_file_get_external_attributes) FileGetExternalAttributes = nullptr;
    decltype(&zip_name_locate) NameLocate = nullptr;
    decltype(&zip_stat_index) StatIndex = nullptr;
    decltype(&zip_fopen_index) FopenIndex = nullptr;
    decltype(&zip_fread) Fread = nullptr;
    decltype(&zip_fclose) Fclose = nullptr;
    decltype(&zip_file_strerror) FileStrerror = nullptr;

    // Loads the library on the first call; later calls return the same answer at once. Null when the
    // library or one of its functions is missing: the reason is logged once; LoadFailureText() is
    // what an update then fails with.
    static const TZipApi* Load();
    static QString LoadFailureText();
};
