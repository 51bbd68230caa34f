#pragma once
// The process-wide log writer: one file per tag in the settings folder, renewed when it reaches its
// size limit, with a bounded number of older files kept beside it. The files are the owner's only
// (0600), also those an earlier run or version left readable to others.
#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <mutex>

enum class TLogType { Debug, Info, Warning, Error };

// "DEBUG", "INFO", "WARNING", "ERROR".
QString LogTypeName(TLogType type);

// The one redaction routine of the program (log lines, REST log lines, error mails, debug views).
// Masks with "***" the values of members and header lines named like a secret: any name holding
// "pw", "password", "token", "secret", an API key, "Authorization" or an IBAN, and bearer tokens anywhere.
// Card and wallet codes (names like "cardCode", "zkWalletCodes", "cardNumber", "cards", "promoCode",
// "ticketCode"), a payment card's number under any of its names ("pan", "primaryAccountNumber") and the
// external references of order and payment rows ("externalRef1", "ExternalRef2") keep their last four
// characters, as do the codes print text marks as barcodes ("^...^", "{!...!}") and a card number that
// stands in free text (12 to 19 digits that pass a card number's check digit).
// A person's fields (names, e-mail, phone, address, birthday, a card holder, a search text) and any
// e-mail address go whole. An address (URL) keeps its scheme, host and port only.
// Understands JSON members (strings, arrays, numbers; also JSON cut short or quoted inside a string, at
// any depth), "name: value" lines, name="value" and name=value pairs, query strings and form bodies;
// names compared without regard to case.
QString RedactSecrets(const QString& text);

class MemTable;

// Whether a field or member of this name holds a person's data (by the names above, and the fields the
// visitor tables handed in): its value never reaches a log line or a mail, not even in an error text.
bool IsPersonalFieldName(const QString& name);

// The tables that hold a visitor or a card tell the redaction which of their fields stay out of logs
// and mails: whoever makes such a table hands it in once it has its fields (core's visitor table, the
// card module's visitor and card tables, the visitor editor's tables); a field added to one later is
// kept out without a word more. Names are compared without regard to case.
// A visitor's table: every field that holds text, a date or bytes is personal (no part of its value
// reaches a log line or a mail); its ids, counts, amounts and switches stay readable.
void RedactVisitorFields(const MemTable& table);
// A card's table keeps the card's code in its text field "Id": a text "Id" in JSON keeps its last four
// characters. Numeric ids (the other tables' keys: orders, lines, visitors) stay readable.
void RedactCardFields(const MemTable& table);

// `text` with every occurrence of each of `codes` (longer than four characters) reduced to "***" and
// its last four characters: for codes the program knows that stand in free text (a ticket's barcode
// inside the print data of a commit answer). The codes the text itself marks for printing as barcodes
// count too, wherever else in the text they stand.
QString RedactCodes(const QString& text, const QStringList& codes);

// A card or wallet code the program sent or read (the card module notes each code it shows masked):
// from then on it keeps only its last four characters wherever it stands in a log line, a REST log line
// or an error mail, also inside the back end's own words ("Kaart 6064000011117890 is geblokkeerd"),
// besides the rules of RedactSecrets. Held in memory only, the most recent ones (codes of five
// characters or more).
void NoteCardCodeInPlay(const QString& code);

class TLogWriter
{
public:
    static constexpr qint64 DefaultMaxFileSizeKB = 5000;
    static constexpr int DefaultMaxBackupFileCount = 100;

    TLogWriter();
    TLogWriter(const TLogWriter&) = delete;
    TLogWriter& operator=(const TLogWriter&) = delete;

    // Writes one line; failures to write are swallowed (logging never disturbs the program).
    void Log(const QString& message, TLogType type, const QString& tag = QString());
    void Debug(const QString& message, const QString& tag = QString()) { Log(message, TLogType::Debug, tag); }
    void Info(const QString& message, const QString& tag = QString()) { Log(message, TLogType::Info, tag); }
    void Warn(const QString& message, const QString& tag = QString()) { Log(message, TLogType::Warning, tag); }
    void Error(const QString& message, const QString& tag = QString()) { Log(message, TLogType::Error, tag); }

    // The folder the files go to. Unset: the settings folder (Utils::GetSettingsPath).
    void SetFolder(const QString& folder);
    QString Folder() const;
    // Makes the folder when missing. When that fails the program runs on without a log: the reason is
    // said once on stderr and kept for the start-up to show. Returns the reason, empty when all is well.
    QString CheckFolder();
    QString FolderProblem() const;
    // Unset: the running program's file name without extension.
    void SetProgramName(const QString& name);
    QString ProgramName() const;
    void SetMaxFileSize(qint64 bytes);  // default 5000 KB
    void SetMaxBackupFileCount(int count);

    // "<program>.<nn>.<tag>.log", without a tag "<program>.<nn>.log"; number 0 is the file being
    // written, 1 the newest older one.
    QString FileName(int fileNumber, const QString& tag = QString()) const;
    // "<time stamp> [TID <id, left in 8>][<LEVEL, left in 10>] <message> [<tag>]".
    static QString FormatLine(const QDateTime& timeStamp, qint64 threadId, TLogType type,
                              const QString& message, const QString& tag);

private:
    bool EnsureFolder(const QString& folder);
    QString ProgramNameLocked() const;
    QString FilePathLocked(const QString& folder, int fileNumber, const QString& tag) const;
    void RenewLocked(const QString& folder, const QString& tag);
    void AdoptOlderNamesLocked(const QString& folder);
    void MakePrivateLocked(const QString& folder, const QString& path, QFile& file);

    mutable std::mutex fMutex;
    QString fFolder;
    QString fProgramName;
    QString fFolderProblem;
    QSet<QString> fAdoptedFolders;
    QSet<QString> fPrivateFolders;   // the log files found there made the owner's only
    QSet<QString> fPrivatePaths;     // files written in this run whose mode is already the owner's only
    qint64 fMaxFileSize = DefaultMaxFileSizeKB * 1024;
    int fMaxBackupFileCount = DefaultMaxBackupFileCount;
};

// The process-wide writer.
TLogWriter& WriteToLog();
