-- The payables roll-forward the templates read (per supplier and in total)
-- ties to the payables ledger: beginning = rows before the start, invoiced
-- and paid = the period's rows, balance = rows to the end.  An invoice
-- settled within the period must show its payment.
BEGIN;
SET ROLE tester;
CREATE TEMP TABLE periods (start_date date, end_date date);
-- March 2012 pays part of one invoice; April 2012 settles another.
INSERT INTO periods VALUES ('2012-03-01', '2012-03-31'), ('2012-04-01', '2012-04-30'),
                           ('2011-11-01', '2012-04-30');
SELECT reports.sp_billing_repagingpayablerecompute(to_char(start_date, 'MM/DD/YYYY'),
                                                    to_char(end_date, 'MM/DD/YYYY'))
  FROM periods;
RESET ROLE;

-- The ledger's roll-forward of every supplier with any row to the end.
CREATE TEMP VIEW ledger_rollforward AS
SELECT pr.start_date, pr.end_date, a.account_no,
       coalesce(sum(l.amount) FILTER (WHERE l.entry_date < pr.start_date), 0) AS beginning_balance,
       coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= pr.start_date AND l.kind = 'INVOICE'), 0) AS invoiced,
       coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= pr.start_date AND l.kind <> 'INVOICE'), 0) AS paid,
       sum(l.amount) AS balance
  FROM periods pr
  JOIN billing.ap_ledger l ON l.entry_date <= pr.end_date
  JOIN billing.payables p ON p.payable_id = l.payable_id
  JOIN billing.accounts a ON a.account_id = p.account_id
 GROUP BY pr.start_date, pr.end_date, a.account_no;

SET ROLE tester;
CREATE TEMP VIEW report_rollforward AS
SELECT v.start_date, v.end_date, v.account_no, v.beginning_balance, v.invoiced, v.paid, v.balance
  FROM reports.vw_payable_aging_accounts v
  JOIN periods pr ON pr.start_date = v.start_date AND pr.end_date = v.end_date;
RESET ROLE;

DO $$
DECLARE
    r record;
    paid_in_april numeric;
BEGIN
    -- Per supplier: a supplier with no figure at all may be left out.
    FOR r IN SELECT l.*, rp.beginning_balance AS r_beginning, rp.invoiced AS r_invoiced,
                    rp.paid AS r_paid, rp.balance AS r_balance
               FROM ledger_rollforward l
               LEFT JOIN report_rollforward rp USING (start_date, end_date, account_no)
              WHERE (l.beginning_balance, l.invoiced, l.paid, l.balance)
                    IS DISTINCT FROM (coalesce(rp.beginning_balance, 0), coalesce(rp.invoiced, 0),
                                      coalesce(rp.paid, 0), coalesce(rp.balance, 0)) LOOP
        RAISE EXCEPTION 'supplier % from % to %: the ledger rolls % + % + % = %, the report % + % + % = %',
            r.account_no, r.start_date, r.end_date, r.beginning_balance, r.invoiced, r.paid, r.balance,
            r.r_beginning, r.r_invoiced, r.r_paid, r.r_balance;
    END LOOP;
    -- In total.
    FOR r IN SELECT l.start_date, l.end_date, l.b, l.i, l.p, l.e, rp.b AS rb, rp.i AS ri, rp.p AS rpaid, rp.e AS re
               FROM (SELECT start_date, end_date, sum(beginning_balance) b, sum(invoiced) i, sum(paid) p,
                            sum(balance) e FROM ledger_rollforward GROUP BY 1, 2) l
               LEFT JOIN (SELECT start_date, end_date, sum(beginning_balance) b, sum(invoiced) i,
                                 sum(paid) p, sum(balance) e FROM report_rollforward GROUP BY 1, 2) rp
                      USING (start_date, end_date)
              WHERE (l.b, l.i, l.p, l.e) IS DISTINCT FROM (rp.b, rp.i, rp.p, rp.e) LOOP
        RAISE EXCEPTION 'from % to %: the ledger rolls % + % + % = %, the report % + % + % = %',
            r.start_date, r.end_date, r.b, r.i, r.p, r.e, r.rb, r.ri, r.rpaid, r.re;
    END LOOP;
    -- The invoice settled in April is there, at a zero balance.
    SELECT sum(paid) INTO paid_in_april FROM reports.vw_payable_aging
     WHERE start_date = '2012-04-01' AND end_date = '2012-04-30' AND invoice_no = 'L-77' AND balance = 0;
    ASSERT paid_in_april = -1200, format('the April payment of L-77 shows as %s', paid_in_april);
END
$$;
ROLLBACK;
