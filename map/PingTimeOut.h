#pragma once
#include <climits>

// How long a probe waits for its answer when the settings name no other time:
// the settings' default and the probe options' default are this one value.
constexpr int kDefaultPingTimeOutS = 3;
// The range of the setting, as read, as edited and as used: at least a
// second, and no longer than a timer can count in milliseconds.
constexpr int kMinPingTimeOutS = 1;
constexpr int kMaxPingTimeOutS = INT_MAX / 1000;
