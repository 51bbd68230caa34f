// The reader of the venue's switches and numbers: one rule for a field that is missing, null or set,
// and for no member row at all.
#include "core/MemTable.h"
#include "core/uMemberSwitches.h"

#include <gtest/gtest.h>

TEST(MemberSwitches, AMissingOrNullFieldIsOffAndASetOneIsRead)
{
    MemTable member;
    member.AddField(QStringLiteral("HasRoommap"), TFieldKind::Boolean);
    member.AddField(QStringLiteral("HasRanks"), TFieldKind::Boolean);
    member.AddField(QStringLiteral("RebookPaymenttypeId"), TFieldKind::Integer);
    member.AddField(QStringLiteral("CardCinemaPaymentTypeId"), TFieldKind::Integer);
    member.AddField(QStringLiteral("AdyenApiKey"), TFieldKind::String, 100);
    member.AddField(QStringLiteral("Name"), TFieldKind::String, 100);
    member.Open();

    // Before a login: no row.
    EXPECT_FALSE(MemberFlag(&member, QStringLiteral("HasRoommap")));
    EXPECT_EQ(MemberInt(&member, QStringLiteral("RebookPaymenttypeId")), 0);
    EXPECT_FALSE(MemberFlag(nullptr, QStringLiteral("HasRoommap")));
    EXPECT_EQ(MemberText(nullptr, QStringLiteral("Name")), QString());

    member.AppendRecord({{QStringLiteral("HasRoommap"), true}, {QStringLiteral("RebookPaymenttypeId"), 7},
                         {QStringLiteral("Name"), QStringLiteral("Demotheater")}});
    EXPECT_TRUE(MemberFlag(&member, QStringLiteral("HasRoommap")));
    EXPECT_EQ(MemberInt(&member, QStringLiteral("RebookPaymenttypeId")), 7);
    EXPECT_EQ(MemberText(&member, QStringLiteral("Name")), "Demotheater");
    // Null, or not sent by the back end: off, 0 and empty.
    for (const char* field : {"HasRanks", "CardCinemaPaymentTypeId", "AdyenApiKey", "HasBlackList"}) {
        SCOPED_TRACE(field);
        EXPECT_FALSE(MemberFlag(&member, QString::fromLatin1(field)));
        EXPECT_EQ(MemberInt(&member, QString::fromLatin1(field)), 0);
        EXPECT_EQ(MemberText(&member, QString::fromLatin1(field)), QString());
    }
}
