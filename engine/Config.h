#pragma once

// Vendor-supplied addresses. Reserved placeholder domains until the vendor
// provides the real ones.
namespace PelmoraConfig
{
inline constexpr const char* supportAddress = "support@pelmora.invalid";
inline constexpr const char* updateServerGlobal = "https://updates.pelmora.invalid";
inline constexpr const char* updateServerChina = "https://updates-cn.pelmora.invalid";
inline constexpr const char* downloadPageGlobal = "https://www.pelmora.example/download";
inline constexpr const char* downloadPageChina = "https://cn.pelmora.example/download";
} // namespace PelmoraConfig

using PelmoraConfig::supportAddress;
using PelmoraConfig::updateServerGlobal;
using PelmoraConfig::updateServerChina;
