#pragma once

// The stand-in encoder (tests/fakes/fakeencoder) put in place of a window's tools: it answers
// the job's look at its input as the prober would, and prints the encoder's lines the test asks
// for, so a job needs no real video and no real encoder.

#include <QByteArray>

#include <gtest/gtest.h>

struct TToolSession;

// Puts the stand-in at the session's encoder and prober paths, replacing what is there (a tool
// an earlier job wrote out). Fails, saying which path, when a copy cannot be made.
testing::AssertionResult UseStandIns(const TToolSession &tools);

// The same at the prober's path only, for a test that puts its own program at the encoder's.
testing::AssertionResult UseStandInProber(const TToolSession &tools);

// What a stand-in run that ended on its own leaves: a real, whole video (padded with zeros to the
// size asked); a stopped or killed one leaves "FLV partial", which no prober opens.
QByteArray StandInWholeOutput();

// True when bytes are a whole stand-in output (StandInWholeOutput, perhaps padded).
bool IsStandInWholeOutput(const QByteArray &bytes);
