#pragma once
// SQLite, loaded when the local SQL runs its first statement (a join of the order's lines, the
// capacities of a show) instead of when the program starts. See DynamicLibrary.h.
#include <sqlite3.h>

struct TSqliteApi
{
    decltype(&sqlite3_bind_blob) BindBlob = nullptr;
    decltype(&sqlite3_bind_double) BindDouble = nullptr;
    decltype(&sqlite3_bind_int64) BindInt64 = nullptr;
    decltype(&sqlite3_bind_null) BindNull = nullptr;
    decltype(&sqlite3_bind_parameter_count) BindParameterCount = nullptr;
    decltype(&sqlite3_bind_parameter_name) BindParameterName = nullptr;
    decltype(&sqlite3_bind_text16) BindText16 = nullptr;
    decltype(&sqlite3_close_v2) CloseV2 = nullptr;
    decltype(&sqlite3_column_blob) ColumnBlob = nullptr;
    decltype(&sqlite3_column_bytes) ColumnBytes = nullptr;
    decltype(&sqlite3_column_bytes16) ColumnBytes16 = nullptr;
    decltype(&sqlite3_column_count) ColumnCount = nullptr;
    decltype(&sqlite3_column_decltype) ColumnDecltype = nullptr;
    decltype(&sqlite3_column_double) ColumnDouble = nullptr;
    decltype(&sqlite3_column_int64) ColumnInt64 = nullptr;
    decltype(&sqlite3_column_name16) ColumnName16 = nullptr;
    decltype(&sqlite3_column_text16) ColumnText16 = nullptr;
    decltype(&sqlite3_column_type) ColumnType = nullptr;
    decltype(&sqlite3_column_value) ColumnValue = nullptr;
    decltype(&sqlite3_create_module_v2) CreateModuleV2 = nullptr;
    decltype(&sqlite3_declare_vtab) DeclareVtab = nullptr;
    decltype(&sqlite3_errmsg) Errmsg = nullptr;
    decltype(&sqlite3_exec) Exec = nullptr;
    decltype(&sqlite3_finalize) Finalize = nullptr;
    decltype(&sqlite3_free) Free = nullptr;
    decltype(&sqlite3_mprintf) Mprintf = nullptr;
    decltype(&sqlite3_open_v2) OpenV2 = nullptr;
    decltype(&sqlite3_prepare16_v2) Prepare16V2 = nullptr;
    decltype(&sqlite3_result_blob) ResultBlob = nullptr;
    decltype(&sqlite3_result_double) ResultDouble = nullptr;
    decltype(&sqlite3_result_error) ResultError = nullptr;
    decltype(&sqlite3_result_int64) ResultInt64 = nullptr;
    decltype(&sqlite3_result_null) ResultNull = nullptr;
    decltype(&sqlite3_result_text16) ResultText16 = nullptr;
    decltype(&sqlite3_step) Step = nullptr;
    decltype(&sqlite3_stricmp) Stricmp = nullptr;
    decltype(&sqlite3_value_blob) ValueBlob = nullptr;
    decltype(&sqlite3_value_bytes) ValueBytes = nullptr;
    decltype(&sqlite3_value_bytes16) ValueBytes16 = nullptr;
    decltype(&sqlite3_value_double) ValueDouble = nullptr;
    decltype(&sqlite3_value_encoding) ValueEncoding = nullptr;
    decltype(&sqlite3_value_int64) ValueInt64 = nullptr;
    decltype(&sqlite3_value_text16) ValueText16 = nullptr;
    decltype(&sqlite3_value_type) ValueType = nullptr;
    decltype(&sqlite3_vtab_collation) VtabCollation = nullptr;

    // Loads the library on the first call, from whichever thread makes it; later calls return the same
    // answer at once. Null when the library or one of its functions is missing: the reason is logged
    // once, and the local SQL then answers every statement with "geen database".
    static const TSqliteApi* Load();
};
