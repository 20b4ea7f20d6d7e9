// A library with a thread-local slot, loaded by the child with dlopen: its
// slot lives in each thread's dynamic thread-local storage, which the C
// library allocates on the thread's first use.

extern "C" {

__thread void* station_checker_slot;

void** StationCheckerSlot()
{
    return &station_checker_slot;
}

}
