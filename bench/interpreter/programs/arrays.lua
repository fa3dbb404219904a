-- An integer array grown by appending to 100,000 elements, summed and
-- rewritten by index, and searched linearly (BASIC's IndexOf).
local function indexOf(a, n, v)
  for i = 0, n - 1 do
    if a[i] == v then return i end
  end
  return -1
end

local t0 = os.clock()
local a, n = {}, 0
for i = 0, 99999 do
  a[n] = (i * 7919) % 100003
  n = n + 1
end
local sum = 0
for j = 1, n - 1 do
  a[j] = (a[j] + a[j - 1]) % 1000
  sum = sum + a[j]
end
local found = 0
for k = 1, 100 do
  if indexOf(a, n, k * 9) >= 0 then found = found + 1 end
  found = found + math.fmod(indexOf(a, n, k + 500), 100)
end
local elapsed = (os.clock() - t0) * 1e6
print((n - 1) .. "\t" .. sum .. "\t" .. found)
print(string.format("elapsed_us\t%.0f", elapsed))
