#pragma once

// The whole of Zoltrun on Qt: the scan on the data library under a plain
// QCoreApplication, then, when something is due or failed, the alert and the
// reports. Built as a module and exported under kZoltrunMainSymbol; the
// program loads it only when its quick look found something to show.
using ZoltrunMainFunction = int (*)(int argc, char** argv);
inline constexpr const char* kZoltrunMainSymbol = "ZoltrunMain";
