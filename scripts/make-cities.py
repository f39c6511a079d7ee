#!/usr/bin/env python3
"""Builds resources/cities/cities.tsv, the world clock's table of countries and
cities, from the npm package city-timezones (data/cityMap.json).

    cd "$(mktemp -d)" && npm pack city-timezones@1.3.4 && tar xzf city-timezones-*.tgz
    python3 scripts/make-cities.py package/data/cityMap.json > resources/cities/cities.tsv

The output is reproducible: cities are sorted by population (largest first,
ties in the package's order); the corrections and the CJK names below are
this project's own.
"""
import json
import sys
import unicodedata

# Country names where the package's differ from the usual short English name,
# and codes for rows the package leaves without one.
COUNTRY_NAMES = {
    "US": "United States", "HK": "Hong Kong", "MO": "Macau", "VA": "Vatican City",
    "GF": "French Guiana", "GP": "Guadeloupe", "MQ": "Martinique", "RE": "Réunion",
    "YT": "Mayotte", "BS": "Bahamas", "GM": "Gambia", "MK": "North Macedonia",
    "SZ": "Eswatini", "AX": "Åland", "CW": "Curaçao", "GW": "Guinea-Bissau",
    "XK": "Kosovo",
}
MISSING_CODES = {"Kosovo": "XK", "Somaliland": "SO"}

# (code, name) -> (new name, new zone or None)
RENAMES = {
    ("US", "New York"): ("New York City", None),
    ("US", "Washington, D.C."): ("Washington", None),
    ("MM", "Rangoon"): ("Yangon", "Asia/Yangon"),
    ("BR", "Sao Paulo"): ("São Paulo", None),
    ("GL", "Nuuk"): ("Nuuk", "America/Nuuk"),
    ("CN", "Xian"): ("Xi'an", None),
}

# Japanese, Chinese and Korean names of large cities, by (code, name).
CJK = {
    ("JP", "Tokyo"): "東京,东京,도쿄",
    ("JP", "Osaka"): "大阪,오사카",
    ("JP", "Kyoto"): "京都,교토",
    ("JP", "Nagoya"): "名古屋,나고야",
    ("JP", "Sapporo"): "札幌,삿포로",
    ("JP", "Fukuoka"): "福岡,福冈,후쿠오카",
    ("JP", "Yokohama"): "横浜,横滨,요코하마",
    ("CN", "Beijing"): "北京,베이징",
    ("CN", "Shanghai"): "上海,상하이",
    ("CN", "Guangzhou"): "広州,广州,廣州,광저우",
    ("CN", "Shenzhen"): "深圳,선전",
    ("HK", "Hong Kong"): "香港,홍콩",
    ("TW", "Taipei"): "台北,臺北,타이베이",
    ("KR", "Seoul"): "ソウル,首尔,首爾,서울",
    ("KR", "Busan"): "釜山,부산",
    ("SG", "Singapore"): "シンガポール,新加坡,싱가포르",
    ("TH", "Bangkok"): "バンコク,曼谷,방콕",
    ("VN", "Hanoi"): "ハノイ,河内,하노이",
    ("PH", "Manila"): "マニラ,马尼拉,馬尼拉,마닐라",
    ("ID", "Jakarta"): "ジャカルタ,雅加达,雅加達,자카르타",
    ("IN", "Delhi"): "デリー,德里,델리",
    ("IN", "Mumbai"): "ムンバイ,孟买,孟買,뭄바이",
    ("AE", "Dubai"): "ドバイ,迪拜,두바이",
    ("RU", "Moscow"): "モスクワ,莫斯科,모스크바",
    ("GB", "London"): "ロンドン,伦敦,倫敦,런던",
    ("FR", "Paris"): "パリ,巴黎,파리",
    ("DE", "Berlin"): "ベルリン,柏林,베를린",
    ("IT", "Rome"): "ローマ,罗马,羅馬,로마",
    ("ES", "Madrid"): "マドリード,马德里,馬德里,마드리드",
    ("US", "New York City"): "ニューヨーク,纽约,紐約,뉴욕",
    ("US", "Los Angeles"): "ロサンゼルス,洛杉矶,洛杉磯,로스앤젤레스",
    ("US", "San Francisco"): "サンフランシスコ,旧金山,舊金山,샌프란시스코",
    ("US", "Chicago"): "シカゴ,芝加哥,시카고",
    ("US", "Honolulu"): "ホノルル,檀香山,호놀룰루",
    ("CA", "Toronto"): "トロント,多伦多,多倫多,토론토",
    ("CA", "Vancouver"): "バンクーバー,温哥华,溫哥華,밴쿠버",
    ("AU", "Sydney"): "シドニー,悉尼,雪梨,시드니",
}


def ascii_form(name, given):
    plain = unicodedata.normalize("NFKD", name).encode("ascii", "ignore").decode()
    candidate = given if given and given.isascii() else plain
    return "" if candidate == name else candidate


def coordinate(value):
    text = f"{value:.2f}".rstrip("0")
    return text + "0" if text.endswith(".") else text


def main(path):
    rows = json.load(open(path, encoding="utf-8"))
    countries = {}
    cities = []
    for order, row in enumerate(rows):
        code = row["iso2"] if isinstance(row["iso2"], str) and len(row["iso2"]) == 2 else None
        code = code or MISSING_CODES.get(row["country"])
        if not code or not row.get("timezone"):
            continue
        countries.setdefault(code, COUNTRY_NAMES.get(code, row["country"]))
        name, zone = row["city"], row["timezone"]
        new_name, new_zone = RENAMES.get((code, name), (name, None))
        ascii_name = ascii_form(new_name, row["city_ascii"] if new_name == name else "")
        cities.append((-float(row["pop"]), order, [
            new_name, ascii_name, code, row.get("province") or "", str(int(round(float(row["pop"])))),
            new_zone or zone, coordinate(row["lat"]), coordinate(row["lng"]), CJK.get((code, new_name), ""),
        ]))
    for code, name in COUNTRY_NAMES.items():
        if code in countries:
            countries[code] = name
    cities.sort(key=lambda c: (c[0], c[1]))
    out = sys.stdout
    out.write("# Made from the npm package city-timezones 1.3.4 (MIT licence; cities from Natural Earth's "
              "populated places, public domain) by scripts/make-cities.py\n")
    out.write("# Countries (@code, name), then cities, the biggest first: name, its ASCII spelling (if it differs), "
              "country, state or province, people, time zone, latitude, longitude,\n")
    out.write("# and its names in Japanese, Chinese and Korean scripts.\n")
    for code in sorted(countries):
        out.write(f"@{code}\t{countries[code]}\n")
    for _, _, fields in cities:
        out.write("\t".join(f.replace("\t", " ") for f in fields) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
