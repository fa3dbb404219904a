-- 100,000 strings built with tostring and .., joined; pieces taken with
-- string.sub and looked for with string.find.
local t0 = os.clock()
local parts = {}
for i = 1, 100000 do
  parts[#parts + 1] = "k" .. tostring(i % 977) .. "_" .. tostring(i)
end
local s = table.concat(parts, ",")
local hits, positions = 0, 0
for j = 1, 20000 do
  local piece = string.sub(s, j * 40, j * 40 + 5)
  if (string.find(piece, "_", 1, true) or 0) > 0 then hits = hits + 1 end
end
for k = 1, 300 do
  positions = positions + (string.find(s, "_" .. tostring(k * 7) .. ",", 1, true) or 0) % 1000
end
local elapsed = (os.clock() - t0) * 1e6
print(#s .. "\t" .. hits .. "\t" .. positions)
print(string.format("elapsed_us\t%.0f", elapsed))
