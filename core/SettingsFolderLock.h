#pragma once
// One program per settings folder. The book of doubts and the kept card charges are written whole from
// what the program holds in memory: a second program on the same folder (a double click) would write
// over the first one's records without a word. The running program holds a lock file in the folder; a
// second start finds it held and is refused, naming the folder. A lock left by a program that no longer
// runs (killed, a crash) does not hold up the next start.
#include <QString>

#include <memory>

class QLockFile;

class TSettingsFolderLock
{
public:
    explicit TSettingsFolderLock(const QString& Folder);
    ~TSettingsFolderLock();
    TSettingsFolderLock(const TSettingsFolderLock&) = delete;
    TSettingsFolderLock& operator=(const TSettingsFolderLock&) = delete;

    // Takes the folder for this run. False only when another program that still runs holds it
    // (RefusalText says so). A folder where no lock file can be made at all (not writable) does not stop
    // the start: nothing can be written there either, and each write that fails says so where it matters.
    bool Take();
    bool Held() const;
    // For the cashier: another program already works with the folder.
    QString RefusalText() const;
    QString Folder() const { return fFolder; }
    // "Tillora.lock" in the folder.
    QString FileName() const;

private:
    QString fFolder;
    std::unique_ptr<QLockFile> fLock;
};
