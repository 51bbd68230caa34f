#pragma once
// Writing a local file whole: the old file stays as it was until the new one is complete.
#include <QByteArray>
#include <QString>

namespace Utils {

// Replaces `fileName` with `data` in one step; the folder is made when missing. False, with the reason
// in `error` when given, when it fails.
bool WriteFileAtomically(const QString& fileName, const QByteArray& data, QString* error = nullptr);
// The same, readable and writable by the owner only (0600), also when an older file was open to others:
// for files that hold a secret or a card's trace.
bool WritePrivateFile(const QString& fileName, const QByteArray& data, QString* error = nullptr);
// For the cashier, when a record that must be on disk before a request leaves could not be written:
// what (`what`, "Het verzoek") was therefore not sent, and which file failed why.
QString NotWrittenText(const QString& what, const QString& fileName, const QString& error);

} // namespace Utils
