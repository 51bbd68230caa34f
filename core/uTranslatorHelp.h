#pragma once
// Translated texts. Code looks texts up by key (TLangRes); control texts that equal a key of the
// active language's list are shown as that key's text. Only Dutch ("nl") is ever selected.
#include <QString>
#include <cstdint>

enum class TLangRes : std::uint8_t {
    WarningChangingMembers,
    ChangeMember,
    ValidationMemberLogin,
    ValidationUserLogin,
    ExceptionreportingUserMessage,
    NoRightToDoSellOrDoReservation,
    OK,
    User,
    Tillora,
    Verleden,
    Until_,
    CheckUpdate,
    NewVersion,
    NoNewVersion,
    Rank,
    Total,
    TooltipExplainTotalGeneric,
    TooltipReservations,
    ToolTipBusyWithTransaction,
    ToolTipScanExplain,
    All,
    MaxNumberTickets,
    CannotOrderAfter,
    Date,
    Start,
    Title,
    Location,
    EndP,
    Vpn,
    Avail,
    Sold,
    Reserved,
    Information,
    ConfirmNotAllItemsAreSelected,
    AreYouSure,
    BlockagePrintingInMinutes,
    VisitorRemoved,
    Yes,
    No,
    Redeem,
    UnRedeem,
    Validate,
    TickettypeNotFound,
    CardIsNotActivatedAndWillBeActivated,
    NothingFound,
    EMail,
    ServerConnectionError,
    AuthenticationError,
    GenericConnectionError,
};

// The member's name: "ExceptionreportingUserMessage", "Until_".
QString LangResName(TLangRes res);

class TLangHelper
{
public:
    TLangHelper() = delete;

    // The active language's text for the key, every "#13" made a line feed; empty when there is none.
    static QString DoGetText(TLangRes res);
    // The text a control shows for its design text: the active list's text for a key equal to it
    // (without regard to case), else the text itself.
    static QString TranslateControlText(const QString& text);

    // "nl" (the default) or "en"; "en" has no texts of its own here, so keys give empty texts.
    static void SetLang(const QString& lang);
    static QString Lang();
};
