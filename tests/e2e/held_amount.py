#!/usr/bin/env python3
"""Prints the exact whole amount of one resource in a saved warehouse file (库存数据.qdat):
held_amount.py FILE NAME. The coefficient is read as the decimal it was written as, so a stock
near 10^16 is not blurred by a double's last bits."""
import json
import sys
from decimal import Decimal

with open(sys.argv[1], encoding="utf-8") as f:
    stock = json.load(f, parse_float=Decimal)["库存数据"][sys.argv[2]]["当前库存"]
print(round(Decimal(stock["coefficient"]) * Decimal(10) ** (4 * stock["magnitude"])))
