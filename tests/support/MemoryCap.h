#pragma once
// Bounds on what a test may take from the machine, read from what the kernel keeps for this process.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/resource.h>

// A number the kernel keeps for this process: "/proc/self/status" sizes in kB, "/proc/self/io" in bytes.
inline qint64 ProcNumber(const char* file, const QByteArray& key)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return 0;
}
inline qint64 PeakResidentMb() { return ProcNumber("/proc/self/status", "VmHWM") / 1024; }
// Bytes read so far, files and sockets alike.
inline qint64 ReadMb() { return ProcNumber("/proc/self/io", "rchar") / (1024 * 1024); }

// While it lives, the process may take only `extraMb` more address space: a label that reads
// "/dev/zero" (Qt opens a local file an "<img src=…>" names before anything else is asked) then fails
// with std::bad_alloc in the test instead of eating the machine's memory.
class TMemoryCap
{
public:
    explicit TMemoryCap(qint64 extraMb)
    {
        getrlimit(RLIMIT_AS, &fOld);
        const qint64 sizeKb = ProcNumber("/proc/self/status", "VmSize");
        rlimit cap = fOld;
        cap.rlim_cur = rlim_t(sizeKb + extraMb * 1024) * 1024;
        if (sizeKb > 0 && (fOld.rlim_max == RLIM_INFINITY || cap.rlim_cur < fOld.rlim_max))
            setrlimit(RLIMIT_AS, &cap);
    }
    ~TMemoryCap() { setrlimit(RLIMIT_AS, &fOld); }
    TMemoryCap(const TMemoryCap&) = delete;
    TMemoryCap& operator=(const TMemoryCap&) = delete;

private:
    rlimit fOld{};
};
