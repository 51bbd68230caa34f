#pragma once
// Code modules the program loads beside itself when a feature first needs them (the PDF engine, the
// print system), found by file name, checked for their build and kept for the rest of the run.
#include <QString>
#include <QStringList>

namespace ModuleFile {

// Where to look for `fileName`: beside the program; test programs, which live elsewhere, name the
// build tree's folder in `testFolder` as well. Nothing else is searched: the program loads no code
// from a folder it was not installed in.
QStringList Candidates(const QString& fileName, const QString& testFolder);

// What a module must offer: a function giving the interface version it was built against, and its
// entry point. `Kind` names it in the reasons ("PDF-module", "printmodule").
struct TSpec
{
    const char* VersionSymbol;
    const char* EntrySymbol;
    int InterfaceVersion;
    const char* Kind;
};

// The module loaded so far, if any.
struct TLoaded
{
    QString File;
    QFunctionPointer Entry = nullptr;
};

// The entry point of the module: the one in `loaded` when it came from one of `files`, else that of
// the first of `files` that loads, has both entry points and is of the expected version (and
// `loaded` then holds it). nullptr, with every file's reason in `why`, when none does. A loaded
// module is never unloaded: what it made may outlive any one use.
QFunctionPointer Find(TLoaded& loaded, const QStringList& files, const TSpec& spec, QString* why);

} // namespace ModuleFile
