#pragma once
// The shows data module. Stand-in until the programme work area is built: it is created at start-up in
// its place so the modules come up in their fixed order, and holds nothing yet.
#include <QObject>

class TdmShows : public QObject
{
    Q_OBJECT
public:
    explicit TdmShows(QObject* owner = nullptr);
    ~TdmShows() override;
};

extern TdmShows* dmShows;
