#pragma once
// A reset engine with its log collected, for the engine's tests.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "AVLibraries.h"
#include "FFmpeg.h"
#include "NumberFormat.h"
#include "TestSupport.h"

extern "C" {
#include <libavutil/log.h>
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadLibrariesForTest();
    av_log_set_level(AV_LOG_QUIET);
    Engine.ResetEngine();
  }
  void TearDown() override {
    SetDecimalSeparator('.');
    av_log_set_level(AV_LOG_QUIET);
    RefreshAVLibraryLogThreshold();
  }

  void CollectLog() {
    Engine.LogHandler = [this](TCustomFFmpeg*, int32_t Level, const std::string& Text) {
      LogLines.emplace_back(Level, Text);
    };
  }
  bool Logged(int32_t Level, const std::string& Text) const {
    for (const auto& Line : LogLines)
      if (Line.first == Level && Line.second == Text) return true;
    return false;
  }
  // The message of the FFMpegException the option raises, or "" when it raises none.
  std::string OptionError(const std::string& Name, const std::string& Value) {
    try {
      Engine.SetOption(Name, Value);
    } catch (const FFMpegException& Error) {
      return Error.what();
    }
    return "";
  }

  TCustomFFmpeg Engine;
  std::vector<std::pair<int32_t, std::string>> LogLines;
};
