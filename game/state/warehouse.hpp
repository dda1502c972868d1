// Date_仓库数据: the player's stock of every resource and the price table that relates resources to
// one another. Every purchase and grant goes through its stock operations; every exchange between
// two resources goes through Fun_比列转化. Saved under "库存数据" in 库存数据.qdat.
#pragma once

#include <string>
#include <vector>

#include <tsl/ordered_map.h>

#include "engine/save/save_fields.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/numbers/lnumber_json.hpp"
#include "game/state/data_manager.hpp"

struct Zdy_仓库数据 {
    LNumber 当前库存;      // amount held
    std::string 物资名称;  // never filled
};

// The stored form of one row: the record, its save format and the copies to and from Zdy_仓库数据.
#define GI_STOCK_FIELDS(F) F(live, LNumber, 当前库存, {}, need, any)
ENGINE_SAVE_RECORD(Zdy_仓库数据_存储, GI_STOCK_FIELDS)

// One row of the price table "Res/Json/价格配置".
struct Zdy_仓库配置 {
    std::string 资源名称;
    std::string 仓库分类;  // loaded, never read
    int 转化比列 = 0;      // value in a common unit
};
ENGINE_SAVE_FIELDS(Zdy_仓库配置, 资源名称, 仓库分类, 转化比列)

// A warehouse row is to be redrawn; the rate is the formatted net change per second, or empty.
struct Event_仓库更新 {
    std::string key;
    std::string 每秒增加效率;
};

class Date_仓库数据 : public Date_数据基类<Date_仓库数据> {
  public:
    Date_仓库数据();

    tsl::ordered_map<std::string, Zdy_仓库数据> Dict_仓库数据;       // live stock
    tsl::ordered_map<std::string, Zdy_仓库配置> Dict_仓库配置;       // price table
    std::vector<std::string> List_所有资源;                          // table names in table order
    tsl::ordered_map<std::string, Zdy_仓库数据_存储> Dict_存储数据;  // stored form

    void Fun_本地读取();
    void Fun_本地保存();

    LNumber Fun_获取资源数量(const std::string& 资源名称) const;
    bool Fun_是否拥有这么多资源(const std::string& 资源名称, const LNumber& 比较数量,
                                bool 是否减去比较资源数量);
    void Fun_资源减少(const std::string& 资源名称, const LNumber& 减少数量);
    void Fun_资源增加(const std::string& 资源名称, const LNumber& 增加数量);
    LNumber Fun_比列转化(const std::string& 自身资源, const std::string& 目标资源,
                         const LNumber& 转化数量) const;
    void Fun_增加十万();

    // Loads the price table (the first step of Fun_本地读取; public so tests and tools can use the
    // table without a save). A missing or malformed table is logged and leaves the table empty.
    void Fun_数据初始化();

  private:
    void Fun_数据异常处理();
    void Fun_发送更新(const std::string& 资源名称);
};
