-- Receivable and payable aging.  A bill is aged as of the end date from the
-- ledger rows dated on or before it, by the days it is past due (bill date
-- plus the account's terms): current (not yet due), 1-30, 31-60, 61-90,
-- 91-120 and over 120 days.  The buckets add up to the balance; the
-- balances of all accounts at net add up to the receivable control account.
-- The start date splits the period's movement from the opening balance.

SET client_min_messages = warning;

-- Balance kinds: P ages the accounts whose balance is positive, N those in
-- credit, A every account at net.  A bill settled before the start date is
-- left out; one settled within the period stays at a zero balance, with its
-- movement, so beginning + billed + paid + adjusted = balance per account
-- and the totals of a run at net equal the ledger's.  An account settled in
-- the period goes with P, so P and N together are A.
CREATE OR REPLACE FUNCTION reports.aging_rows(
        p_start date, p_end date, p_kind char,
        p_class text, p_account text, p_from date, p_to date)
    RETURNS TABLE (account_id bigint, account_no text, account_name text, class_code text,
                   class_name text, credit_limit numeric, terms_days integer, interest_rate numeric,
                   bill_id bigint, bill_no text, patient_name text, bill_date date, due_date date,
                   days_past_due integer, beginning_balance numeric, billed numeric, paid numeric,
                   adjusted numeric, balance numeric, current_amount numeric, days_1_30 numeric,
                   days_31_60 numeric, days_61_90 numeric, days_91_120 numeric, over_120 numeric,
                   interest_income numeric)
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, billing, patient_data
    SET work_mem = '64MB'
    SET jit = off   -- compiling costs more than the short statement it would speed up
AS $f$
DECLARE
    -- Only the selections in use become conditions, and the statement is
    -- planned for these values: one plan for every case estimates badly.
    cond text := concat_ws(' ',
        CASE WHEN p_class IS NOT NULL THEN 'AND a.class_code = $4' END,
        CASE WHEN p_account IS NOT NULL THEN 'AND upper(a.account_no) = upper($5)' END,
        CASE WHEN p_from IS NOT NULL THEN 'AND m.bill_date BETWEEN $6 AND $7' END);
    month_end date := billing.ar_month_before(p_start);
    -- one account's run reads that account's bills only
    accounts bigint[] := CASE WHEN p_account IS NOT NULL THEN ARRAY(
        SELECT a.account_id FROM billing.accounts a WHERE upper(a.account_no) = upper(p_account)) END;
BEGIN
    RETURN QUERY EXECUTE format($q$
    WITH bal AS %s (
        SELECT m.bill_id, m.bill_no, m.bill_date, m.patient_name, a.account_id, a.account_no,
               a.name AS account_name, a.class_code, cl.name AS class_name, a.credit_limit,
               a.terms_days, a.interest_rate, m.bill_date + a.terms_days AS due_date,
               m.beginning_balance, m.billed, m.paid, m.adjusted, m.balance,
               ($2 - (m.bill_date + a.terms_days)) AS days_past_due
          -- the bills open at the month-end before the start or moved since,
          -- with their fields and patients' names (db/23_ar_month_balances.sql)
          FROM billing.ar_bill_movement($1, $2, $8, $9) m
          JOIN billing.accounts a ON a.account_id = m.account_id
          JOIN billing.account_classes cl ON cl.class_code = a.class_code
         WHERE cl.account_kind <> 'SUPPLIER' %s
    )
    SELECT b.account_id, b.account_no, b.account_name, b.class_code, b.class_name, b.credit_limit,
           b.terms_days, b.interest_rate, b.bill_id, b.bill_no,
           b.patient_name, b.bill_date, b.due_date, b.days_past_due,
           b.beginning_balance, b.billed, b.paid, b.adjusted, b.balance,
           CASE WHEN b.days_past_due <= 0 THEN b.balance ELSE 0 END,
           CASE WHEN b.days_past_due BETWEEN 1 AND 30 THEN b.balance ELSE 0 END,
           CASE WHEN b.days_past_due BETWEEN 31 AND 60 THEN b.balance ELSE 0 END,
           CASE WHEN b.days_past_due BETWEEN 61 AND 90 THEN b.balance ELSE 0 END,
           CASE WHEN b.days_past_due BETWEEN 91 AND 120 THEN b.balance ELSE 0 END,
           CASE WHEN b.days_past_due > 120 THEN b.balance ELSE 0 END,
           -- simple interest a year on what is overdue; credits earn nothing
           CASE WHEN b.days_past_due > 0 AND b.balance > 0
                THEN round(b.balance * b.interest_rate / 100 * b.days_past_due / 365, 2) ELSE 0 END
      FROM bal b
     %s$q$,
        -- P and N read the bills twice: computed once
        CASE WHEN p_kind = 'A' THEN 'NOT MATERIALIZED' ELSE 'MATERIALIZED' END,
        cond,
        -- the account's balance decides P or N: summed by hashing from the
        -- bills alone (a window would sort every row, and the account's
        -- other fields are the same on all its bills; the selections keep or
        -- drop all of an account's bills but those of the period, which the
        -- sum leaves out too); all at net needs no sum
        CASE WHEN p_kind = 'A' THEN ''
             WHEN p_kind IN ('P', 'N') THEN format(
                 'WHERE b.account_id IN (SELECT x.account_id FROM bal x
                                          GROUP BY x.account_id HAVING sum(x.balance) %s 0)',
                 CASE p_kind WHEN 'P' THEN '>=' ELSE '<' END)
             ELSE 'WHERE false' END)
    USING p_start, p_end, p_kind, p_class, p_account, p_from, p_to, month_end, accounts;
END
$f$;
REVOKE ALL ON FUNCTION reports.aging_rows(date, date, char, text, text, date, date) FROM PUBLIC;

CREATE OR REPLACE FUNCTION reports.balance_kind(p_kind text)
    RETURNS char
    LANGUAGE plpgsql IMMUTABLE
    SET search_path = pg_catalog
AS $$
BEGIN
    IF upper(btrim(coalesce(p_kind, ''))) NOT IN ('P', 'N', 'A') THEN
        RAISE EXCEPTION 'The balance kind "%" is not P (positive balances), N (credit balances) or A (all at net)', p_kind
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    RETURN upper(btrim(p_kind));
END
$$;
REVOKE ALL ON FUNCTION reports.balance_kind(text) FROM PUBLIC;

-- The dates of an accounting period, or a clear refusal.
CREATE OR REPLACE FUNCTION reports.period_dates(p_period numeric,
        OUT period_no integer, OUT start_date date, OUT end_date date)
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, billing
AS $$
DECLARE
    n integer := reports.period_number(coalesce(p_period, 0));
BEGIN
    SELECT ap.period_no, ap.start_date, ap.end_date INTO period_no, start_date, end_date
      FROM billing.accounting_periods ap WHERE ap.period_no = n;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'There is no accounting period %: choose a period from the list', coalesce(p_period, 0)
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
END
$$;
REVOKE ALL ON FUNCTION reports.period_dates(numeric) FROM PUBLIC;

-- What a kept aging result read changed since: one row per transaction that
-- wrote to the ledger, the bills, the patients, the accounts or their
-- classes, until every result's snapshot sees it.  A transaction is kept
-- by its id, so a result is reused only while each change visible now was
-- visible to the result as well (one in progress when the result was made
-- is not, even when it commits at once).
\if :structure
CREATE UNLOGGED TABLE IF NOT EXISTS reports.aging_changes (xid xid8 PRIMARY KEY);
\endif
-- As its owner: whoever posts needs no right on the reports schema.
CREATE OR REPLACE FUNCTION reports.aging_data_changed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER
    SET search_path = pg_catalog, reports
AS $$
BEGIN
    INSERT INTO reports.aging_changes (xid) VALUES (pg_current_xact_id()) ON CONFLICT (xid) DO NOTHING;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION reports.aging_data_changed() FROM PUBLIC;
\if :structure
DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['billing.ar_ledger', 'billing.bills', 'patient_data.patients', 'billing.accounts',
                             'billing.account_classes'] LOOP
        EXECUTE format('DROP TRIGGER IF EXISTS aging_data_changed ON %s', t);
        EXECUTE format('CREATE TRIGGER aging_data_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %s
                            FOR EACH STATEMENT EXECUTE FUNCTION reports.aging_data_changed()', t);
        -- bulk loads run with replication triggers off
        EXECUTE format('ALTER TABLE %s ENABLE ALWAYS TRIGGER aging_data_changed', t);
    END LOOP;
END
$$;
\endif

-- Whether nothing a result read has changed beyond the snapshot it saw.
CREATE OR REPLACE FUNCTION reports.aging_result_current(p_seen pg_snapshot)
    RETURNS boolean
    LANGUAGE sql STABLE
AS $$
    SELECT NOT EXISTS (SELECT 1 FROM reports.aging_changes c
                        WHERE c.xid >= pg_snapshot_xmin(p_seen) AND NOT pg_visible_in_snapshot(c.xid, p_seen))
$$;
REVOKE ALL ON FUNCTION reports.aging_result_current(pg_snapshot) FROM PUBLIC;

-- Takes the key for the rest of the transaction when it is free within the
-- wait; whether it was taken.
CREATE OR REPLACE FUNCTION reports.wait_run_key(p_key text, p_wait interval)
    RETURNS boolean
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, reports
    SET lock_timeout = 0
AS $$
BEGIN
    PERFORM set_config('lock_timeout', (extract(epoch FROM p_wait) * 1000)::bigint::text, true);
    BEGIN
        INSERT INTO reports.run_keys (run_key) VALUES (p_key) ON CONFLICT (run_key) DO NOTHING;
        PERFORM 1 FROM reports.run_keys WHERE run_key = p_key FOR UPDATE;
        RETURN true;
    EXCEPTION WHEN lock_not_available THEN
        RETURN false;
    END;
END
$$;
REVOKE ALL ON FUNCTION reports.wait_run_key(text, interval) FROM PUBLIC;

-- The result of an aging computation as the data stands: one already made
-- that nothing has changed since, or a new one.  Identical runs at the same
-- time wait for the first and share what it made.
CREATE OR REPLACE FUNCTION reports.aging_result(p_start date, p_end date, p_kind char, p_class text,
        p_account text, p_from date, p_to date)
    RETURNS bigint
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, reports
AS $$
DECLARE
    id bigint;
BEGIN
    -- A run of the same computation waits for it as long as for any run key:
    -- its key is held until its caller's transaction ends, and a caller that
    -- keeps that open must not stall the others for longer, who then compute
    -- their own instead of being refused.
    PERFORM reports.wait_run_key(format('aging result|%s|%s|%s|%s|%s|%s|%s', p_start, p_end, p_kind,
                                        p_class, p_account, p_from, p_to),
                                 coalesce((SELECT r.key_wait FROM reports.run_settings r), interval '20 seconds'));
    -- Locked for key share, so that it is not removed before the run's row
    -- points at it.  One that another run's clean-up is removing is passed
    -- over, not waited for: that run may hold it to the end of a long
    -- transaction, and a new result is as good.
    SELECT x.result_id INTO id FROM reports.aging_results x
     WHERE x.end_date = p_end AND x.start_date = p_start AND x.balance_kind = p_kind
       AND x.class_code IS NOT DISTINCT FROM p_class AND x.account_no IS NOT DISTINCT FROM p_account
       AND x.period_start IS NOT DISTINCT FROM p_from AND x.period_end IS NOT DISTINCT FROM p_to
       AND reports.aging_result_current(x.data_seen)
     ORDER BY x.result_id DESC LIMIT 1
       FOR KEY SHARE SKIP LOCKED;
    IF FOUND THEN
        RETURN id;
    END IF;
    -- A month-end is added only by a run that is a transaction of its own:
    -- postings wait for the one adding it until it commits.
    IF statement_timestamp() = transaction_timestamp() THEN
        PERFORM billing.ar_month_balances_extend();
    END IF;
    id := nextval(pg_get_serial_sequence('reports.aging_results', 'result_id'));
    -- one statement, so that the snapshot kept is the one the rows were read under
    WITH head AS (
        INSERT INTO reports.aging_results (result_id, start_date, end_date, balance_kind, class_code,
                                           account_no, period_start, period_end, data_seen)
        OVERRIDING SYSTEM VALUE
        VALUES (id, p_start, p_end, p_kind, p_class, p_account, p_from, p_to, pg_current_snapshot()))
    INSERT INTO reports.aging_result_rows (result_id, account_id, account_no, account_name, class_code, class_name,
            credit_limit, terms_days, interest_rate, bill_id, bill_no, patient_name, bill_date, due_date,
            days_past_due, beginning_balance, billed, paid, adjusted, balance, current_amount, days_1_30,
            days_31_60, days_61_90, days_91_120, over_120, interest_income)
    SELECT id, r.* FROM reports.aging_rows(p_start, p_end, p_kind, p_class, p_account, p_from, p_to) r;
    RETURN id;
END
$$;
REVOKE ALL ON FUNCTION reports.aging_result(date, date, char, text, text, date, date) FROM PUBLIC;

-- What runs leave behind stays bounded: the runs of workstation programs no
-- longer connected (the program's application name is new at every start),
-- the results no run points at, and the changes every result has seen are
-- removed.  Rows another run holds are left for later.
CREATE OR REPLACE FUNCTION reports.aging_prune()
    RETURNS void
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, reports
AS $$
DECLARE
    s text;
    id bigint;
BEGIN
    FOREACH s IN ARRAY ARRAY['reports', 'billing'] LOOP
        EXECUTE format($d$
            DELETE FROM %1$I.tbrepaging t
             WHERE t.ctid IN (SELECT g.ctid FROM %1$I.tbrepaging g
                               WHERE NOT EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a
                                                  WHERE a.application_name = g.run_by)
                                 AND (g.computed_by, g.run_by) <> (session_user, $1)
                                 FOR UPDATE SKIP LOCKED)$d$, s)
            USING coalesce(current_setting('application_name', true), '');
    END LOOP;
    FOR id IN SELECT x.result_id FROM reports.aging_results x
               WHERE NOT EXISTS (SELECT 1 FROM reports.tbrepaging t WHERE t.result_id = x.result_id)
                 AND NOT EXISTS (SELECT 1 FROM billing.tbrepaging t WHERE t.result_id = x.result_id)
                 FOR UPDATE SKIP LOCKED LOOP
        -- locked now: a run that points at it from here on waits; one that
        -- did so meanwhile keeps it
        BEGIN
            DELETE FROM reports.aging_results x WHERE x.result_id = id
               AND NOT EXISTS (SELECT 1 FROM reports.tbrepaging t WHERE t.result_id = id)
               AND NOT EXISTS (SELECT 1 FROM billing.tbrepaging t WHERE t.result_id = id);
            IF FOUND THEN
                DELETE FROM reports.aging_result_rows r WHERE r.result_id = id;
            END IF;
        EXCEPTION WHEN foreign_key_violation THEN
            NULL;   -- a run under an older snapshot points at it
        END;
    END LOOP;
    DELETE FROM reports.aging_changes c
     WHERE c.ctid IN (SELECT g.ctid FROM reports.aging_changes g
                       WHERE g.xid < pg_snapshot_xmin(pg_current_snapshot())
                         AND g.xid < coalesce((SELECT min(pg_snapshot_xmin(x.data_seen)) FROM reports.aging_results x),
                                              pg_snapshot_xmin(pg_current_snapshot()))
                         FOR UPDATE SKIP LOCKED);
END
$$;
REVOKE ALL ON FUNCTION reports.aging_prune() FROM PUBLIC;

-- Points the caller's run for the dates at the result of the computation.
CREATE OR REPLACE FUNCTION reports.fill_aging(p_schema text, p_start text, p_end text, p_kind text,
        p_selection text, p_code text, p_period numeric)
    RETURNS void
    LANGUAGE plpgsql VOLATILE
    SET search_path = pg_catalog, reports, billing
AS $$
DECLARE
    per  record := reports.parse_period(p_start, p_end);
    kind char(1) := reports.balance_kind(p_kind);
    code text := nullif(btrim(coalesce(p_code, '')), '');
    pd   record;
    at   timestamptz := clock_timestamp();   -- one moment for the whole run
    -- the workstation's program; its reports read only its own runs
    run_by text := coalesce(current_setting('application_name', true), '');
    result bigint;
BEGIN
    IF p_selection = 'ACCOUNT' AND code IS NULL THEN
        RAISE EXCEPTION 'Account Number is Empty!' USING ERRCODE = 'invalid_parameter_value';
    END IF;
    IF p_selection = 'ACCOUNT' AND NOT EXISTS (SELECT 1 FROM billing.accounts a
                                                WHERE upper(a.account_no) = upper(code)) THEN
        RAISE EXCEPTION 'There is no account "%": choose an account from the list', code
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    IF p_selection = 'CLASS' AND code IS NOT NULL
       AND NOT EXISTS (SELECT 1 FROM billing.account_classes c WHERE c.class_code = code) THEN
        RAISE EXCEPTION 'There is no account class "%": choose a class from the list', code
            USING ERRCODE = 'invalid_parameter_value';
    END IF;
    IF p_period IS NOT NULL THEN
        pd := reports.period_dates(p_period);
    ELSE
        SELECT NULL::integer AS period_no, NULL::date AS start_date, NULL::date AS end_date INTO pd;
    END IF;
    PERFORM reports.take_run_key(format('aging|%s|%s|%s|%s|%s', p_schema, session_user, run_by,
                                        per.start_date, per.end_date));
    result := reports.aging_result(per.start_date, per.end_date, kind,
                                   CASE WHEN p_selection = 'CLASS' THEN code END,
                                   CASE WHEN p_selection = 'ACCOUNT' THEN upper(code) END,
                                   pd.start_date, pd.end_date);
    EXECUTE format($i$
        INSERT INTO %I.tbrepaging AS t (computed_by, run_by, start_date, end_date, balance_kind, selection,
                                        selection_code, period_no, result_id, computed_at)
        VALUES (session_user, $1, $2, $3, $4, $5, coalesce($6, ''), $7, $8, $9)
        ON CONFLICT (computed_by, run_by, start_date, end_date) DO UPDATE
           SET balance_kind = excluded.balance_kind, selection = excluded.selection,
               selection_code = excluded.selection_code, period_no = excluded.period_no,
               result_id = excluded.result_id, computed_at = excluded.computed_at$i$, p_schema)
        USING run_by, per.start_date, per.end_date, kind, p_selection, code, pd.period_no, result, at;
    PERFORM reports.aging_prune();
END
$$;
REVOKE ALL ON FUNCTION reports.fill_aging(text, text, text, text, text, text, numeric) FROM PUBLIC;

-- Results of an earlier build of these functions are not reused.
TRUNCATE reports.tbrepaging, billing.tbrepaging, reports.aging_result_rows, reports.aging_results,
         reports.aging_changes;

-- Receivable aging of every account with a positive balance as of the end date.
CREATE OR REPLACE FUNCTION reports.sp_billing_repagingrecompute(p_start text, p_end text)
    RETURNS void LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, reports
AS $$ SELECT reports.fill_aging('reports', p_start, p_end, 'P', 'ALL', NULL, NULL) $$;

-- Receivable aging as of the end date for one balance kind (P, N or A).
CREATE OR REPLACE FUNCTION reports.sp_billing_repagingrecompute(p_start text, p_end text, p_kind text)
    RETURNS void LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, reports
AS $$ SELECT reports.fill_aging('reports', p_start, p_end, p_kind, 'ALL', NULL, NULL) $$;

-- Billing runs: every account at net, optionally one class or one account,
-- optionally only the bills dated in an accounting period.

-- Aging of every account at net.
CREATE OR REPLACE FUNCTION billing.sp_billing_repagingrecompute(p_start text, p_end text)
    RETURNS void LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, reports
AS $$ SELECT reports.fill_aging('billing', p_start, p_end, 'A', 'ALL', NULL, NULL) $$;

-- Aging of every account for one balance kind (P, N or A).
CREATE OR REPLACE FUNCTION billing.sp_billing_repagingrecompute(p_start text, p_end text, p_kind text)
    RETURNS void LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, reports
AS $$ SELECT reports.fill_aging('billing', p_start, p_end, p_kind, 'ALL', NULL, NULL) $$;

-- Aging of the bills of one account (by account number).
CREATE OR REPLACE FUNCTION billing.sp_billing_repagingrecomputeaccountnum(p_start text, p_end text, p_account text)
    RETURNS void LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, reports
AS $$ SELECT reports.fill_aging('billing', p_start, p_end, 'A', 'ACCOUNT', p_account, NULL) $$;

-- Aging of one account, only the bills dated in the accounting period.
CREATE OR REPLACE FUNCTION billing.sp_billing_repagingrecomputeaccountnumperiod(p_start text, p_end text,
        p_account text, p_period numeric)
    RETURNS void LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, reports
AS $$ SELECT reports.fill_aging('billing', p_start, p_end, 'A', 'ACCOUNT', p_account,
                                coalesce(p_period, 0)) $$;

-- Aging of the accounts of one class; an empty class means every class.
CREATE OR REPLACE FUNCTION billing.sp_billing_repagingrecomputeclass(p_start text, p_end text, p_class text)
    RETURNS void LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, reports
AS $$ SELECT reports.fill_aging('billing', p_start, p_end, 'A', 'CLASS', p_class, NULL) $$;

-- Aging of one class, only the bills dated in the accounting period.
CREATE OR REPLACE FUNCTION billing.sp_billing_repagingrecomputeclassperiod(p_start text, p_end text,
        p_class text, p_period numeric)
    RETURNS void LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, reports
AS $$ SELECT reports.fill_aging('billing', p_start, p_end, 'A', 'CLASS', p_class,
                                coalesce(p_period, 0)) $$;

-- Aging of every account, only the bills dated in the accounting period.
CREATE OR REPLACE FUNCTION billing.sp_billing_repagingrecomputeperiod(p_start text, p_end text, p_period numeric)
    RETURNS void LANGUAGE sql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, reports
AS $$ SELECT reports.fill_aging('billing', p_start, p_end, 'A', 'ALL', NULL, coalesce(p_period, 0)) $$;

-- Payable aging of every supplier invoice with a balance as of the end date
-- or a ledger row in the period.
CREATE OR REPLACE FUNCTION reports.sp_billing_repagingpayablerecompute(p_start text, p_end text)
    RETURNS void
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, reports, billing
AS $$
DECLARE
    per record := reports.parse_period(p_start, p_end);
    at  timestamptz := clock_timestamp();
BEGIN
    PERFORM reports.take_run_key(format('payable|%s|%s', per.start_date, per.end_date));
    DELETE FROM reports.tbreppayableaging WHERE start_date = per.start_date AND end_date = per.end_date;
    INSERT INTO reports.tbreppayableaging (start_date, end_date, account_id, account_no, account_name,
            class_code, class_name, terms_days, payable_id, invoice_no, invoice_date, due_date,
            days_past_due, beginning_balance, invoiced, paid, balance, current_amount, days_1_30,
            days_31_60, days_61_90, days_91_120, over_120, computed_at)
    SELECT per.start_date, per.end_date, a.account_id, a.account_no, a.name, a.class_code, cl.name,
           a.terms_days, p.payable_id, p.invoice_no, p.invoice_date, p.invoice_date + a.terms_days,
           x.dpd, m.beginning_balance, m.invoiced, m.paid, m.balance,
           CASE WHEN x.dpd <= 0 THEN m.balance ELSE 0 END,
           CASE WHEN x.dpd BETWEEN 1 AND 30 THEN m.balance ELSE 0 END,
           CASE WHEN x.dpd BETWEEN 31 AND 60 THEN m.balance ELSE 0 END,
           CASE WHEN x.dpd BETWEEN 61 AND 90 THEN m.balance ELSE 0 END,
           CASE WHEN x.dpd BETWEEN 91 AND 120 THEN m.balance ELSE 0 END,
           CASE WHEN x.dpd > 120 THEN m.balance ELSE 0 END,
           at
      FROM (SELECT l.payable_id,
                   coalesce(sum(l.amount) FILTER (WHERE l.entry_date < per.start_date), 0) AS beginning_balance,
                   coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= per.start_date AND l.kind = 'INVOICE'), 0) AS invoiced,
                   coalesce(sum(l.amount) FILTER (WHERE l.entry_date >= per.start_date AND l.kind <> 'INVOICE'), 0) AS paid,
                   sum(l.amount) AS balance
              FROM billing.ap_ledger l
             WHERE l.entry_date <= per.end_date
             GROUP BY l.payable_id
            -- a payable settled within the period stays, at a zero balance,
            -- so its payment shows and the roll-forward ties to the ledger
            HAVING sum(l.amount) <> 0 OR bool_or(l.entry_date >= per.start_date)) m
      JOIN billing.payables p ON p.payable_id = m.payable_id
      JOIN billing.accounts a ON a.account_id = p.account_id
      JOIN billing.account_classes cl ON cl.class_code = a.class_code
     CROSS JOIN LATERAL (SELECT per.end_date - (p.invoice_date + a.terms_days) AS dpd) x;
END
$$;
