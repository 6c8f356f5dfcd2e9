// The writer's progress on a terminal: items and bytes done of the total and the rate, one
// line on stderr redrawn a few times a second. Nothing when stderr is not a terminal or the
// person asked for quiet.
#pragma once

#include <cstdint>

class WriteProgress {
 public:
  explicit WriteProgress(bool wanted);
  void Start(uint64_t items, uint64_t bytes);
  void Update(uint64_t items, uint64_t bytes);
  // Clears the line so that what follows starts clean.
  void Finish();

 private:
  bool enabled_;
  bool shown_ = false;
  uint64_t totalItems_ = 0, totalBytes_ = 0;
  int64_t started_ = 0, lastDraw_ = 0;
};
