// The workspace records: object and array forms, defaults, null rules,
// repeated keys, the root's forms, and what is written back.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "workspace/workspace_profile.h"

namespace quillon::workspace {
namespace {

const std::string kMinimal = R"({"id":"a","name":"n","createdAt":"c","updatedAt":"u"})";

TEST(WorkspaceRecords, ReadsAndRefuses) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // a part of the error text; empty: the text reads
    std::function<void(const WorkspaceProfileData&)> check;
  } cases[] = {
      {"a minimal profile takes every default", R"({"profiles":[)" + kMinimal + "]}", "",
       [](const WorkspaceProfileData& d) {
         ASSERT_EQ(d.profiles.size(), 1u);
         const auto& p = d.profiles[0];
         EXPECT_EQ(p.deviceId, "");
         EXPECT_TRUE(p.monitorGrids.empty());
         EXPECT_TRUE(p.appProfiles.empty());
         EXPECT_FALSE(p.activeAppProfileId);
         EXPECT_TRUE(p.showInRadial);
         EXPECT_FALSE(p.rows || p.cols || p.cells || p.targetMonitor);
         EXPECT_FALSE(d.ownerId);
       }},
      {"a cell with only row, col and exeName is a 1x1 block",
       R"({"profiles":[{"id":"a","name":"n","monitorGrids":[{"monitorId":"m","rows":1,"cols":2,"cells":[{"row":0,"col":1,"exeName":"x"}]}],"createdAt":"c","updatedAt":"u"}]})",
       "",
       [](const WorkspaceProfileData& d) {
         const auto& c = d.profiles[0].monitorGrids[0].cells[0];
         EXPECT_EQ(c.rowSpan, 1u);
         EXPECT_EQ(c.colSpan, 1u);
         EXPECT_FALSE(c.noSpawn);
         EXPECT_FALSE(c.autoTopmost);
         EXPECT_EQ(d.profiles[0].monitorGrids[0].monitorName, "");
       }},
      {"positional forms with trailing defaults left out",
       R"([[["a","n","fp",[["m","Main",1,1,[[0,0,1,1,"x",null,"L"]]]],[],"ap",false,null,null,null,null,"c","u"]],"owner"])",
       "",
       [](const WorkspaceProfileData& d) {
         const auto& p = d.profiles[0];
         EXPECT_EQ(p.deviceId, "fp");
         EXPECT_EQ(p.activeAppProfileId, "ap");
         EXPECT_FALSE(p.showInRadial);
         EXPECT_EQ(p.monitorGrids[0].cells[0].label, "L");
         EXPECT_FALSE(p.monitorGrids[0].cells[0].exePath);
         EXPECT_EQ(d.ownerId, "owner");
       }},
      {"the root array of an empty list and an owner", R"([[],"someone"])", "",
       [](const WorkspaceProfileData& d) {
         EXPECT_TRUE(d.profiles.empty());
         EXPECT_EQ(d.ownerId, "someone");
       }},
      {"activeAppProfileId null is no value", R"({"profiles":[{"id":"a","name":"n","activeAppProfileId":null,"createdAt":"c","updatedAt":"u"}]})", "",
       [](const WorkspaceProfileData& d) { EXPECT_FALSE(d.profiles[0].activeAppProfileId); }},
      {"unknown keys are skipped", R"({"x":1,"profiles":[{"id":"a","name":"n","createdAt":"c","updatedAt":"u","y":[]}]})", "",
       [](const WorkspaceProfileData& d) { EXPECT_EQ(d.profiles.size(), 1u); }},
      {"a bare array of profiles", "[" + kMinimal + "]", "invalid type", nullptr},
      {"showInRadial null", R"({"profiles":[{"id":"a","name":"n","showInRadial":null,"createdAt":"c","updatedAt":"u"}]})",
       "invalid type: null", nullptr},
      {"a negative row",
       R"({"profiles":[{"id":"a","name":"n","monitorGrids":[{"monitorId":"m","rows":1,"cols":1,"cells":[{"row":-1,"col":0,"exeName":"x"}]}],"createdAt":"c","updatedAt":"u"}]})",
       "invalid value", nullptr},
      {"rows above u32", R"({"profiles":[{"id":"a","name":"n","rows":4294967296,"createdAt":"c","updatedAt":"u"}]})",
       "u32", nullptr},
      {"profiles twice", R"({"profiles":[],"profiles":[]})", "duplicate field `profiles`", nullptr},
      {"a grid without cells", R"({"profiles":[{"id":"a","name":"n","monitorGrids":[{"monitorId":"m","rows":1,"cols":1}],"createdAt":"c","updatedAt":"u"}]})",
       "missing field `cells`", nullptr},
      {"a profile array too long", R"({"profiles":[["a","n","",[],[],null,true,null,null,null,null,"c","u","extra"]]})",
       "", nullptr},
      {"text after the value", R"({"profiles":[]} x)", "trailing characters", nullptr},
  };
  for (const auto& c : cases) {
    auto d = workspace_profile_data_parse(c.text);
    if (c.check) {
      ASSERT_TRUE(d.ok()) << c.what << ": " << d.error();
      c.check(*d);
    } else {
      ASSERT_FALSE(d.ok()) << c.what;
      EXPECT_NE(d.error().find(c.error), std::string::npos) << c.what << ": " << d.error();
    }
  }
}

TEST(WorkspaceRecords, WritesKeysInOrderPretty) {
  auto d = workspace_profile_data_parse(R"({"profiles":[)" + kMinimal + "]}");
  ASSERT_TRUE(d.ok());
  WorkspaceCellAssignment cell;
  cell.exeName = "term";
  cell.url = "https://example.com/\"q\"";
  d->profiles[0].monitorGrids.push_back(MonitorGrid{"m", "", 1, 1, {cell}});
  EXPECT_EQ(workspace_profile_data_serialize(*d), R"({
  "profiles": [
    {
      "id": "a",
      "name": "n",
      "deviceId": "",
      "monitorGrids": [
        {
          "monitorId": "m",
          "monitorName": "",
          "rows": 1,
          "cols": 1,
          "cells": [
            {
              "row": 0,
              "col": 0,
              "rowSpan": 1,
              "colSpan": 1,
              "exeName": "term",
              "url": "https://example.com/\"q\"",
              "noSpawn": false,
              "autoTopmost": false
            }
          ]
        }
      ],
      "appProfiles": [],
      "showInRadial": true,
      "createdAt": "c",
      "updatedAt": "u"
    }
  ]
})");
  // Replies are compact, in the same order.
  EXPECT_EQ(workspace_profile_value(d->profiles[0]).dump().substr(0, 40), R"({"id":"a","name":"n","deviceId":"","moni)");
}

TEST(WorkspaceRecords, GridSummary) {
  MonitorGrid a{"m1", "", 2, 3, {WorkspaceCellAssignment{}, WorkspaceCellAssignment{}}};
  MonitorGrid b{"m2", "", 1, 1, {WorkspaceCellAssignment{}}};
  EXPECT_EQ(workspace_grid_summary({}), "Empty");
  EXPECT_EQ(workspace_grid_summary({a}), "2x3, 2 apps");
  EXPECT_EQ(workspace_grid_summary({a, b}), "2 monitors, 3 apps");
}

}  // namespace
}  // namespace quillon::workspace
