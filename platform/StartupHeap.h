#pragma once
// Opening a large map and its first cycle touch tens of megabytes of fresh
// heap; on a virtual machine each 4 KB page fault costs more than the work
// done on the page. Until the first cycle is over the heap therefore grows in
// one large step backed by huge pages where the system allows them, and
// large blocks stay in it rather than in mappings of their own. Afterwards
// the allocator's usual settings return, so memory freed later goes back to
// the system as before.
//
// One object for the program's start; End (or the destructor) ends it.
class TStartupHeap {
public:
    TStartupHeap();
    ~TStartupHeap();
    TStartupHeap(const TStartupHeap &) = delete;
    TStartupHeap &operator=(const TStartupHeap &) = delete;

    void End();

private:
    bool active_ = false;
};
