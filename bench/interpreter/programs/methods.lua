-- One million calls of a method that adds to its object's property, and a
-- read of the property after each.
local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({total = 0}, Counter) end
function Counter:add(n) self.total = self.total + n end

local t0 = os.clock()
local c = Counter.new()
local hits = 0
for i = 1, 1000000 do
  c:add(i % 100)
  if c.total % 1000 == 0 then hits = hits + 1 end
end
local elapsed = (os.clock() - t0) * 1e6
print(c.total .. "\t" .. hits)
print(string.format("elapsed_us\t%.0f", elapsed))
