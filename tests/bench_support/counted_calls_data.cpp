// A variable of the C runtime, imported as data: the counter must leave its
// import alone, or this reads thunk bytes. No runtime header here, where
// _fmode is a macro over a function.
extern "C" __declspec(dllimport) int _fmode;

extern "C" __declspec(dllexport) int RuntimeFileMode() { return _fmode; }
