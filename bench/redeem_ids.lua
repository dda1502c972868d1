-- wrk script: every request redeems for an installation of its own (X-Galaxy-Installation), so
-- that every answered redeem takes a use and leaves a row; the 200s are counted over all threads.
local threads = {}
local n, ok = 0, 0
local prefix

function setup(thread)
  thread:set("tag", "w" .. tostring(#threads) .. "x" .. tostring(math.random(1, 1e9)))
  table.insert(threads, thread)
end

function init(args)
  prefix = tag .. "-"
end

function request()
  n = n + 1
  return wrk.format("GET", nil, { ["X-Galaxy-Installation"] = prefix .. n })
end

function response(status, headers, body)
  if status == 200 then ok = ok + 1 end
end

function done(summary, latency, requests)
  local total = 0
  for _, t in ipairs(threads) do total = total + t:get("ok") end
  io.write(string.format("answered-200 %d\n", total))
end
