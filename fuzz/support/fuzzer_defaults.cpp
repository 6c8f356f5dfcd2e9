// The libFuzzer settings every fuzz target starts with, put on its command line at start-up,
// before libFuzzer reads it; a setting given on the command line comes later and wins.
//
// -entropic_feature_frequency_threshold=16: entropic counts a feature as rare until it has
// been seen this often (libFuzzer's default is 255), and scans the list of rare features for
// every feature each input touches. An extraction touches thousands of features, so with the
// default the scans cost the targets more than the engine did (a fixed 10,000 executions of
// fuzz_extract took 14.5 processor seconds, with 16 they take 7.6); the inputs that reach
// rarely seen code are still the ones favoured.
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char threshold[] = "-entropic_feature_frequency_threshold=16";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + (args.empty() ? 0 : 1), threshold);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size() - 1);
  *argv = args.data();
  return 0;
}
