/*
 * Loads SQLite as a shared library at run time and fills one table with a pointer for each entry
 * point the local SQL uses. LoadLibrary opens the library and resolves each name into a static
 * TSqliteApi. It hands that table out only when every name resolved. Load passes LoadLibrary
 * through DynamicLibrary::LoadOnce together with the cashier's text for a failed load.
 */
#include "core/SqliteApi.h"

#include "core/DynamicLibrary.h"

namespace {

// Null when the library cannot be used; the reason goes in `why`.
const TSqliteApi* LoadLibrary(QString& why)
{
    // The library is opened by its soname, so a system without that file fails here and nothing is
    // resolved.
    void* library = DynamicLibrary::Open(QByteArrayLiteral("libsqlite3.so.0"), why);
    if (!library)
        return nullptr;
    // There is one table for the whole process. It is returned by address, so it outlives this
    // call, and its pointers start as nullptr.
    static TSqliteApi api;
    QString missing;
    bool ok = true;
    using DynamicLibrary::Resolve;
    // &= does not short-circuit, so the lookups go on past a gap and missing gets whatever each
    // failing Resolve writes into it.
    ok &= Resolve(library, "sqlite3_bind_blob", api.BindBlob, missing);
    ok &= Resolve(library, "sqlite3_bind_double", api.BindDouble, missing);
    ok &= Resolve(library, "sqlite3_bind_int64", api.BindInt64, missing);
    ok &= Resolve(library, "sqlite3_bind_null", api.BindNull, missing);
    ok &= Resolve(library, "sqlite3_bind_parameter_count", api.BindParameterCount, missing);
    ok &= Resolve(library, "sqlite3_bind_parameter_name", api.BindParameterName, missing);
    ok &= Resolve(library, "sqlite3_bind_text16", api.BindText16, missing);
    ok &= Resolve(library, "sqlite3_close_v2", api.CloseV2, missing);
    ok &= Resolve(library, "sqlite3_column_blob", api.ColumnBlob, missing);
    ok &= Resolve(library, "sqlite3_column_bytes", api.ColumnBytes, missing);
    ok &= Resolve(library, "sqlite3_column_bytes16", api.ColumnBytes16, missing);
    ok &= Resolve(library, "sqlite3_column_count", api.ColumnCount, missing);
    ok &= Resolve(library, "sqlite3_column_decltype", api.ColumnDecltype, missing);
    ok &= Resolve(library, "sqlite3_column_double", api.ColumnDouble, missing);
    ok &= Resolve(library, "sqlite3_column_int64", api.ColumnInt64, missing);
    ok &= Resolve(library, "sqlite3_column_name16", api.ColumnName16, missing);
    ok &= Resolve(library, "sqlite3_column_text16", api.ColumnText16, missing);
    ok &= Resolve(library, "sqlite3_column_type", api.ColumnType, missing);
    ok &= Resolve(library, "sqlite3_column_value", api.ColumnValue, missing);
    // Every name is required: a library that lacks just one of them, for example
    // sqlite3_value_encoding, makes the whole load return null.
    ok &= Resolve(library, "sqlite3_create_module_v2", api.CreateModuleV2, missing);
    ok &= Resolve(library, "sqlite3_declare_vtab", api.DeclareVtab, missing);
    ok &= Resolve(library, "sqlite3_errmsg", api.Errmsg, missing);
    ok &= Resolve(library, "sqlite3_exec", api.Exec, missing);
    ok &= Resolve(library, "sqlite3_finalize", api.Finalize, missing);
    ok &= Resolve(library, "sqlite3_free", api.Free, missing);
    ok &= Resolve(library, "sqlite3_mprintf", api.Mprintf, missing);
    ok &= Resolve(library, "sqlite3_open_v2", api.OpenV2, missing);
    ok &= Resolve(library, "sqlite3_prepare16_v2", api.Prepare16V2, missing);
    ok &= Resolve(library, "sqlite3_result_blob", api.ResultBlob, missing);
    ok &= Resolve(library, "sqlite3_result_double", api.ResultDouble, missing);
    ok &= Resolve(library, "sqlite3_result_error", api.ResultError, missing);
    ok &= Resolve(library, "sqlite3_result_int64", api.ResultInt64, missing);
    ok &= Resolve(library, "sqlite3_result_null", api.ResultNull, missing);
    ok &= Resolve(library, "sqlite3_result_text16", api.ResultText16, missing);
    ok &= Resolve(library, "sqlite3_step", api.Step, missing);
    ok &= Resolve(library, "sqlite3_stricmp", api.Stricmp, missing);
    ok &= Resolve(library, "sqlite3_value_blob", api.ValueBlob, missing);
    ok &= Resolve(library, "sqlite3_value_bytes", api.ValueBytes, missing);
    ok &= Resolve(library, "sqlite3_value_bytes16", api.ValueBytes16, missing);
    ok &= Resolve(library, "sqlite3_value_double", api.ValueDouble, missing);
    ok &= Resolve(library, "sqlite3_value_encoding", api.ValueEncoding, missing);
    ok &= Resolve(library, "sqlite3_value_int64", api.ValueInt64, missing);
    ok &= Resolve(library, "sqlite3_value_text16", api.ValueText16, missing);
    ok &= Resolve(library, "sqlite3_value_type", api.ValueType, missing);
    ok &= Resolve(library, "sqlite3_vtab_collation", api.VtabCollation, missing);
    if (!ok) {
        // The static table keeps whichever pointers did resolve, but no caller gets it because
        // null is returned, with this text in why.
        why = QStringLiteral("SQLite has no %1").arg(missing);
        return nullptr;
    }
    // Reached only when every pointer is set.
    return &api;
}

} // namespace

const TSqliteApi* TSqliteApi::Load()
{
    // The lambda adapts the file-local LoadLibrary to LoadOnce. The second argument, "the SQL
    // library (SQLite) cannot be loaded", is the text for the cashier.
    return DynamicLibrary::LoadOnce<TSqliteApi>([](QString& why) { return LoadLibrary(why); },
                                                QStringLiteral("De SQL-bibliotheek (SQLite) kan niet worden geladen."));
}
