-- One million iterations of Integer arithmetic, a string grown by one
-- character every thousandth; the total wrapped to 32 bits as BASIC's.
local t0 = os.clock()
local total = 0
local s = ""
for i = 1, 1000000 do
  total = total + i * 3 - (i % 7)
  if i % 1000 == 0 then s = s .. "x" end
end
local elapsed = (os.clock() - t0) * 1e6
total = (total + 0x80000000) % 0x100000000 - 0x80000000
print(total .. "\t" .. #s)
print(string.format("elapsed_us\t%.0f", elapsed))
