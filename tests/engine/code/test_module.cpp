// A game-code module: one exported function and a static initialiser that runs when it loads.
namespace {
int loadedValue = 0;
struct OnLoad {
    OnLoad() { loadedValue = 41; }
} onLoad;
}  // namespace

extern "C" int hotboot_module_answer() {
    return loadedValue + 1;
}
