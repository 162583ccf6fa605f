#pragma once
// Devices and device types name the notification rules attached to them by
// the rule's ID. The rules belong to the notification unit, which replaces
// them whenever they are read again, so a pointer kept here could outlive
// its rule; an ID is looked up on each use and simply finds nothing then.
enum class TRuleID : int { None = -1 };
