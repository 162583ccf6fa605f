#pragma once
// The inventory store as the running program holds it: the device classes
// and "Inventory.ini" read at start, inventories received by the access
// server merged into the store, and everything let go at close.
namespace InventoryStore {

// After the language is chosen: the classes' captions are translated.
void Start();
// When "Send" is on and collecting computers are named: this computer is
// collected, merged into the own store and its text sent to each of them
// on a thread of its own.
void SendOwnInventory();
// Before the program gives up its message socket at the close: a run
// starting from then on waits for this one's last store files.
void Stopping();
// Ends sends still running and frees the store.
void Stop();

} // namespace InventoryStore
