#pragma once
// TLocalSql: an in-memory SQLite database on which memory tables appear as tables, so views and
// queries over them always read the live rows, as each table's cursor sees them (filtered, in its
// index order). Values only ever travel as bound parameters.
//
// Column types on the SQL side: integers and booleans INTEGER (0/1), floats REAL, text TEXT,
// date-times TEXT "yyyy-MM-dd HH:mm:ss.zzz", dates TEXT "yyyy-MM-dd", blobs BLOB, and Currency REAL
// in units (12.5 is 12.5). Currency comes back exactly: a result field of kind Currency rounds the
// REAL to four decimals, which restores the stored value and gives exact sums for any amount a till
// handles (below 10^11 and fewer than a million terms). A column that passes a Currency column on
// unchanged (also through a view) is typed Currency in an auto-typed result.
#include "core/MemTable.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <memory>

class MemTable;
struct sqlite3;

class TLocalSql : public QObject
{
    Q_OBJECT
public:
    explicit TLocalSql(QObject* parent = nullptr);
    ~TLocalSql() override;

    // Publishes a table under a name (replacing an earlier table of that name). Fields added or
    // removed later are picked up by the next statement. A destroyed table reads as an error.
    void RegisterTable(const QString& name, MemTable* table);
    void UnregisterTable(const QString& name);

    // Runs one or more statements (DDL such as CREATE VIEW, or anything without rows).
    // Parameters are named ":name" in the SQL and matched without regard to case; a missing one is null.
    bool Exec(const QString& sql, const QVariantMap& params = {}, QString* error = nullptr);
    // Runs one query and replaces result's rows with its rows. When result has fields, columns are
    // matched to them by name (others ignored), so callers can fix kinds such as Currency; without
    // fields, fields are made from the columns. The result table is opened.
    bool Query(const QString& sql, const QVariantMap& params, MemTable& result, QString* error = nullptr);

    QString LastError() const;
    // The raw connection (opened, and SQLite loaded, on the first call or statement; null when it
    // cannot be opened). Text of stored rows is handed to SQLite without a copy, so whoever steps a
    // statement here must not change the tables it reads until the statement is finished (Exec and
    // Query always finish theirs before they return).
    sqlite3* Handle() const;

    // For the rare SQL whose column names come from data: a quoted identifier ("a""b").
    static QString QuoteIdentifier(const QString& name);

    struct TImpl;

private:
    std::unique_ptr<TImpl> d;
};

using TLocalSqlConnection = TLocalSql;

// A query whose result is a memory table (bind it to a grid like any table). Execute() runs the SQL
// and replaces the rows; fields the caller defined beforehand are kept, otherwise they are made from
// the columns (and made anew after the SQL text changes).
class TLocalSqlQuery : public MemTable
{
    Q_OBJECT
public:
    explicit TLocalSqlQuery(TLocalSql* connection = nullptr, QObject* parent = nullptr);

    void SetConnection(TLocalSql* connection) { fConnection = connection; }
    TLocalSql* Connection() const { return fConnection; }
    void SetSQL(const QString& sql);
    QString SQL() const { return fSql; }
    // Parameters by name without the colon, matched without regard to case.
    void SetParam(const QString& name, const QVariant& value);
    QVariant Param(const QString& name) const;
    void ClearParams() { fParams.clear(); }

    bool Execute(QString* error = nullptr);

private:
    TLocalSql* fConnection = nullptr;
    QString fSql;
    QVariantMap fParams;
    bool fSqlChanged = true;
    bool fFieldsFromQuery = false;
};
