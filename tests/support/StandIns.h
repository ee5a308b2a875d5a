#pragma once

// The stand-in encoder (tests/fakes/fakeencoder) put in place of a window's tools: it answers
// the job's look at its input as the prober would, and prints the encoder's lines the test asks
// for, so a job needs no real video and no real encoder.

#include <gtest/gtest.h>

struct TToolSession;

// Puts the stand-in at the session's encoder and prober paths, replacing what is there (a tool
// an earlier job wrote out). Fails, saying which path, when a copy cannot be made.
testing::AssertionResult UseStandIns(const TToolSession &tools);

// The same at the prober's path only, for a test that puts its own program at the encoder's.
testing::AssertionResult UseStandInProber(const TToolSession &tools);
