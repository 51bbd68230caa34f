/*
 * Reads the venue's switches from a member table's current row. Each reader falls back to false, 0
 * or empty when there is no row or the field is missing. The forms that take only a field use
 * TdmMain's TableMember, and give the same defaults when dmMain is null.
 */
#include "core/uMemberSwitches.h"

#include "core/MemTable.h"
#include "core/uDmMain.h"

namespace {

bool HasMemberField(const MemTable* member, const QString& field)
{
    return HasRow(member) && member->HasField(field);
}

const MemTable* LoginMember()
{
    return dmMain ? dmMain->TableMember : nullptr;
}

} // namespace

bool MemberFlag(const MemTable* member, const QString& field)
{
    if (!HasMemberField(member, field))
        return false;
    return member->Current().AsBoolean(field);
}

int MemberInt(const MemTable* member, const QString& field)
{
    if (!HasMemberField(member, field))
        return 0;
    return member->Current().AsInteger(field);
}

QString MemberText(const MemTable* member, const QString& field)
{
    // Only the text reader also checks for a null value, which gives empty text.
    if (!HasMemberField(member, field) || member->Current().IsNull(field))
        return {};
    return member->Current().AsString(field);
}

bool MemberFlag(const QString& field)
{
    return MemberFlag(LoginMember(), field);
}

int MemberInt(const QString& field)
{
    return MemberInt(LoginMember(), field);
}

QString MemberText(const QString& field)
{
    return MemberText(LoginMember(), field);
}
