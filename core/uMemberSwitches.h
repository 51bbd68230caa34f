#pragma once
// The venue's switches and numbers, read from the member row of the login (`TdmMain::TableMember`).
// One rule for every reader: before a login, for a field the back end did not send and for a null
// value, a switch is off, a number is 0 and a text is empty.

#include <QString>

class MemTable;

bool MemberFlag(const MemTable* member, const QString& field);
int MemberInt(const MemTable* member, const QString& field);
QString MemberText(const MemTable* member, const QString& field);

// The same, on the member row of the current login.
bool MemberFlag(const QString& field);
int MemberInt(const QString& field);
QString MemberText(const QString& field);
