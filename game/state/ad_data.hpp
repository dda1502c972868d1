// Date_广告数据: one small record per advert button (last outcome, seconds since, rewards paid
// today, declared daily maximum). Saved as one map under "广告数据" in 广告数据.qdat — a different
// file from the "广告数据" key of 资源数据.qdat.
#pragma once

#include <cstdint>
#include <string>

#include <tsl/ordered_map.h>

#include "engine/save/save_fields.hpp"
#include "game/state/data_manager.hpp"

// More views in a day than any advert allows (the features declare 3 to 10).
inline constexpr int k最多观看次数 = 1000000;

// One advert's record, saved as it is; one line per field:
// 已过时间: seconds from 时间戳 to the last cooldown check; 时间戳: Unix seconds of the last advert
// outcome, 0 when not cooling; 当前观看次数: rewards paid since the last daily reset;
// 最大观看次数: the feature's declared maximum per day.
#define GI_AD_INFO_FIELDS(F)                                   \
    F(live, int, 已过时间, 0, need, in(0, k最大整数))          \
    F(live, std::int64_t, 时间戳, 0, need, in(0, k最晚时间戳)) \
    F(live, int, 当前观看次数, 0, need, in(0, k最多观看次数))  \
    F(live, int, 最大观看次数, 0, need, in(0, k最多观看次数))
ENGINE_SAVE_RECORD(Zdy_广告信息, GI_AD_INFO_FIELDS)

class Date_广告数据 : public Date_数据基类<Date_广告数据> {
  public:
    Date_广告数据();

    tsl::ordered_map<std::string, Zdy_广告信息> Dict_广告信息;

    void Fun_本地读取();
    void Fun_本地保存();
    // The record of an advert key, created with zeros on first request. The map keeps its values in
    // a deque, so the reference stays valid while other records are added.
    Zdy_广告信息& Fun_获取广告信息(const std::string& key);
    // Zeroes today's view count of every record.
    void Fun_每隔24小时重置数据();
};
