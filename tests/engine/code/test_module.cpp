// A game-code module: one exported function and a static initialiser that runs when it loads. The
// build makes two of them whose function answers different values (HOTBOOT_TEST_ANSWER).
namespace {
int loadedValue = 0;
struct OnLoad {
    OnLoad() { loadedValue = HOTBOOT_TEST_ANSWER - 1; }
} onLoad;
}  // namespace

extern "C" int hotboot_module_answer() {
    return loadedValue + 1;
}
