#pragma once
// The halls (rows) and time slots (columns) of the day view: those the day's shows use, in the
// preload's order. A hall or slot the preload lacks, as a programme edited after login can hold, gets
// a line of its own after them, so that no show of the day lies hidden under another.
#include <QList>
#include <QString>

class MemTable;

struct TDayLine
{
    int Id = 0;
    QString Name;
};

// Hall rows; a hall the preload lacks is named as its shows name it.
QList<TDayLine> HallsOfDay(MemTable* shows, MemTable* halls);
// Time-slot columns; a slot the preload lacks is named by the start of its first show ("23:30").
QList<TDayLine> TimeSlotsOfDay(MemTable* shows, MemTable* timeSlots);
