#pragma once
// TdmShows: one list of shows loaded from the back end for a time window, narrowed locally by search
// words, genre and a list of show ids. The module holds nothing besides its table, so every user owns
// an instance: the programme list uses the global dmShows, the day view and the shop their own.
#include "core/Helpers.h"
#include "core/ZelkoraRest.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TRESTClient;

// The local filter of the show list: each word must occur (case ignored, literally) in the title, the
// subtitle or the hall; the genre must match; the id must be one of the list. Text kept for display
// and logs, in the form the filter is written down as a clause.
struct TShowsFilter
{
    QStringList Words;              // trimmed, non-empty
    int GenreId = -1;               // -1: any genre
    std::optional<QSet<int>> Ids;   // set: the id must be in it (a part that is no whole number adds none)
    QString Text;

    bool Matches(const QString& title, const QString& subTitle, const QString& location, int genreId, int id) const;
};

class TdmShows : public QObject
{
    Q_OBJECT
public:
    // The request runs on `client`; without one, on the main data module's client.
    explicit TdmShows(QObject* owner = nullptr, TRESTClient* client = nullptr);
    ~TdmShows() override;

    // Open and empty on a new module; closed only by Reset.
    TZKRestFDMemTable* TableShows;

    // Loads the shows of the filter's window and returns at once. After the answer, errors included:
    // a lone show with id 0 (the back end's empty window) is dropped, then proc runs, then
    // TShowIsLoaded goes out on the bus, also when proc throws.
    void ShowsLoad(const TShowFilter& filter, std::function<void()> proc = {});
    // Narrows the loaded rows; genreId -1 is any genre, showIds a comma list.
    void ShowsSetFilter(const QString& words, int genreId, const QString& showIds);
    void ShowsClearFilter();
    void Reset();
    static QString AddtoVPN(const QString& first, const QString& second);

    // The filter ShowsSetFilter would set; nullopt when it would switch the filter off.
    static std::optional<TShowsFilter> BuildFilter(const QString& words, int genreId, const QString& showIds);

private:
    void CreateTable(TRESTClient* client);
};

extern TdmShows* dmShows;
