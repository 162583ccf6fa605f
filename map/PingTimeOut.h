#pragma once
// How long a probe waits for its answer when the settings name no other time:
// the settings' default and the probe options' default are this one value.
constexpr int kDefaultPingTimeOutS = 3;
