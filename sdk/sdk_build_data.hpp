#pragma once

struct BuildFile;

// Puts the build file's account and platform data where the SDK reads it: "sdkConfig" (the
// account-service configuration), "distributor" (the distributor's build data and the script of its
// SDK stand-in) and "makerSdk" (the maker's SDK application id, registration name and the deletion
// placeholder password); registers the stand-ins of both Java SDKs on the Java bridge. Throws
// BuildFileError naming the member.
void ApplySdkBuild(const BuildFile& build);
