#pragma once
// How the day view shows the loaded day.
enum class TOneDayType : unsigned char { odtMatrix, odtSchedule };
