#pragma once
// The benchmarks of the real widgets share one QApplication.
namespace zarn::bench {

// Created on first use, offscreen, and never destroyed: the other benchmarks
// run without it, and tearing Qt down after main returns is not safe.
void ensure_application();

} // namespace zarn::bench
