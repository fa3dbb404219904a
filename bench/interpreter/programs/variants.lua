-- Dynamically typed values holding integers, strings and Booleans in turn,
-- read back as integers and strings (as BASIC's Variant converts: True is
-- 1 and "True") and added together.
local function toInteger(v)
  if type(v) == "boolean" then return v and 1 or 0 end
  if type(v) == "string" then return math.tointeger(tonumber(v)) or 0 end
  return v
end
local function toText(v)
  if type(v) == "boolean" then return v and "True" or "False" end
  return tostring(v)
end

local t0 = os.clock()
local total, chars = 0, 0
local v, w
for i = 1, 300000 do
  local m = i % 3
  if m == 0 then
    v = i
  elseif m == 1 then
    v = tostring(i % 1000)
  else
    v = i % 2 == 0
  end
  local n = toInteger(v)
  total = total + math.fmod(n, 1000)
  w = v
  local s = toText(w)
  chars = chars + #s
end
local elapsed = (os.clock() - t0) * 1e6
print(total .. "\t" .. chars)
print(string.format("elapsed_us\t%.0f", elapsed))
