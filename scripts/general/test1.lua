-- Developer panel: prints the focused product's detail table.
local merp = ctrlCall("__currentmerp") or currentPool():first()
if not merp then
    print("no product")
    return
end
local d = merp:__detail() or {}
for i = 1, 23 do
    print(i, tostring(d[i]))
end
