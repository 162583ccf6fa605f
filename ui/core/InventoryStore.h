#pragma once
// The inventory store as the running program holds it: the device classes
// and "Inventory.ini" read at start, inventories received by the access
// server merged into the store, and everything let go at close.
namespace InventoryStore {

// After the language is chosen: the classes' captions are translated.
void Start();
// Ends sends still running and frees the store.
void Stop();

} // namespace InventoryStore
