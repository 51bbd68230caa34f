/*
 * Checks that TLangHelper returns the Dutch text stored for a resource key, and empty text for
 * keys that have none. It also checks that TranslateControlText maps control captions without
 * regard to case and returns unknown captions unchanged.
 */
#include "core/uTranslatorHelp.h"

#include <gtest/gtest.h>

TEST(TranslatorHelp, DutchTextsByKey)
{
    const QString report = TLangHelper::DoGetText(TLangRes::ExceptionreportingUserMessage);
    // The message must hold real line breaks and no literal "#13" sequence.
    EXPECT_TRUE(report.contains(QStringLiteral("naar Zelkora. \n\nU moet de applicatie")));
    EXPECT_FALSE(report.contains(QStringLiteral("#13")));
    EXPECT_EQ(TLangHelper::DoGetText(TLangRes::Until_), QStringLiteral("t/m"));
    EXPECT_EQ(TLangHelper::DoGetText(TLangRes::All), QStringLiteral("Alles"));
    EXPECT_EQ(TLangHelper::DoGetText(TLangRes::ToolTipScanExplain),
              QStringLiteral("-Exit scans | Niet ZK scans | Totaal ZK scans"));
    // These keys have no Dutch text, so each must come back empty; LangResName names the key when
    // a check fails.
    for (TLangRes none : {TLangRes::AuthenticationError, TLangRes::Information, TLangRes::AreYouSure,
                          TLangRes::GenericConnectionError})
        EXPECT_TRUE(TLangHelper::DoGetText(none).isEmpty()) << LangResName(none).toStdString();
}

TEST(TranslatorHelp, ControlTextsMatchKeysWithoutRegardToCase)
{
    EXPECT_EQ(TLangHelper::TranslateControlText(QStringLiteral("shop")), QStringLiteral("Winkel"));
    EXPECT_EQ(TLangHelper::TranslateControlText(QStringLiteral("Kassa geschiedenis")), QStringLiteral("Geschiedenis"));
    // A caption with no entry passes through as it was typed.
    EXPECT_EQ(TLangHelper::TranslateControlText(QStringLiteral("Onbekende tekst")), QStringLiteral("Onbekende tekst"));
}
