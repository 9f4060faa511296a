-- The departmental summary of a period, and the year-end summary of the
-- calendar year the period falls in.

SET client_min_messages = warning;

-- Which charges belong to a departmental run: flag N takes the charges of
-- the department; flag Y (apparatus and the miscellaneous reports) also
-- takes every revenue code grouped under the code, whatever its department.
-- Only the columns the summaries use are read, so the covering index on
-- department and date answers the department's part without the table.
-- A grouped code charged in another department is found by its revenue
-- code; that part is planned for the actual list of codes.
CREATE OR REPLACE FUNCTION reports.department_charges(p_code text, p_flag char, p_from date, p_to date)
    RETURNS TABLE (business_date date, patient_type char, revenue_code text, quantity numeric,
                   hospital_fee numeric, professional_fee numeric, stay_or_visit bigint, doctor_id integer)
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, billing
AS $f$
DECLARE
    grouped text[] := reports.grouped_codes(p_code, p_flag);
BEGIN
    RETURN QUERY EXECUTE format($q$
        SELECT c.business_date, c.patient_type, c.revenue_code, c.quantity, c.hospital_fee,
               c.professional_fee, coalesce(c.admission_id, -c.visit_id), c.doctor_id
          FROM billing.charges c
         WHERE c.dept_code = $1 AND c.business_date BETWEEN $2 AND $3
        %s$q$,
        CASE WHEN grouped IS NOT NULL THEN $u$
        UNION ALL
        SELECT c.business_date, c.patient_type, c.revenue_code, c.quantity, c.hospital_fee,
               c.professional_fee, coalesce(c.admission_id, -c.visit_id), c.doctor_id
          FROM billing.charges c
         WHERE c.revenue_code = ANY ($4) AND c.business_date BETWEEN $2 AND $3 AND c.dept_code <> $1$u$
        ELSE '' END)
    USING p_code, p_from, p_to, grouped;
END
$f$;
REVOKE ALL ON FUNCTION reports.department_charges(text, char, date, date) FROM PUBLIC;

-- The revenue codes of other departments grouped under a code for flag Y
-- (the department's own codes come with the department); null when none.
CREATE OR REPLACE FUNCTION reports.grouped_codes(p_code text, p_flag char)
    RETURNS text[]
    LANGUAGE sql STABLE
    SET search_path = pg_catalog, billing
AS $$
    SELECT array_agg(r.revenue_code) FROM billing.revenue_codes r
     WHERE p_flag = 'Y' AND r.report_group = p_code AND r.dept_code <> p_code
$$;
REVOKE ALL ON FUNCTION reports.grouped_codes(text, char) FROM PUBLIC;

-- The same by month for a year, from January to the given date, from the
-- index alone.
CREATE OR REPLACE FUNCTION reports.department_year(p_code text, p_flag char, p_year integer, p_through date)
    RETURNS TABLE (revenue_code text, mon integer, quantity numeric, hospital_fee numeric,
                   professional_fee numeric)
    LANGUAGE plpgsql STABLE
    SET search_path = pg_catalog, billing
AS $f$
DECLARE
    grouped text[] := reports.grouped_codes(p_code, p_flag);
BEGIN
    RETURN QUERY EXECUTE format($q$
        SELECT x.revenue_code, x.mon, sum(x.quantity), sum(x.hospital_fee), sum(x.professional_fee)
          FROM (SELECT c.revenue_code, extract(month FROM c.business_date)::int AS mon, c.quantity,
                       c.hospital_fee, c.professional_fee
                  FROM billing.charges c
                 WHERE c.dept_code = $1 AND c.business_date BETWEEN $2 AND $3
                %s) x
         GROUP BY x.revenue_code, x.mon$q$,
        CASE WHEN grouped IS NOT NULL THEN $u$
                UNION ALL
                SELECT c.revenue_code, extract(month FROM c.business_date)::int, c.quantity,
                       c.hospital_fee, c.professional_fee
                  FROM billing.charges c
                 WHERE c.revenue_code = ANY ($4) AND c.business_date BETWEEN $2 AND $3
                   AND c.dept_code <> $1$u$
        ELSE '' END)
    USING p_code, make_date(p_year, 1, 1), least(make_date(p_year, 12, 31), p_through), grouped;
END
$f$;
REVOKE ALL ON FUNCTION reports.department_year(text, char, integer, date) FROM PUBLIC;

-- Recomputes the departmental summary of one department (or revenue group)
-- for the period, by patient type and revenue code and by doctor, and the
-- year-end summary of the period's calendar year for the same code, from
-- January to the end of the period.  The department's charges of the period
-- are read once: the summary, the doctors and, for a period of one calendar
-- month, that month's part of the year all come from the same rows.
CREATE OR REPLACE FUNCTION reports.sp_rep_monthlyrecompute(p_start text, p_end text, p_code text, p_flag text)
    RETURNS void
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, reports, billing, patient_data
AS $$
DECLARE
    per  record := reports.parse_period(p_start, p_end);
    code text := reports.department_code(p_code);
    flag char(1) := reports.option_flag(p_flag);
    yr   integer;
    asof date;
    month_end date;
    period_mon integer;
    whole_month boolean;
    s    pg_snapshot;
BEGIN
    yr := extract(year FROM per.start_date);
    asof := least(make_date(yr, 12, 31), per.end_date);
    month_end := (date_trunc('month', asof) + interval '1 month - 1 day')::date;
    period_mon := extract(month FROM per.start_date);
    whole_month := per.start_date = date_trunc('month', per.start_date)::date
               AND per.end_date = (date_trunc('month', per.start_date) + interval '1 month - 1 day')::date;

    PERFORM reports.take_run_key(format('monthly|%s|%s|%s|%s', per.start_date, per.end_date, code, flag));
    DELETE FROM reports.tbrepmonthly
     WHERE start_date = per.start_date AND end_date = per.end_date AND dept_code = code AND option_flag = flag;
    DELETE FROM reports.tbrepmonthlydoctors
     WHERE start_date = per.start_date AND end_date = per.end_date AND dept_code = code AND option_flag = flag;

    -- The year is rebuilt by every run: one that skipped it while another
    -- run held it would leave its caller nothing.
    PERFORM reports.take_run_key(format('yearend|%s|%s|%s', yr, code, flag));
    IF whole_month THEN
        PERFORM reports.lock_year_parts(code, flag, yr);
        DELETE FROM reports.yearend_parts yp
         WHERE yp.dept_code = code AND yp.option_flag = flag AND yp.report_year = yr AND yp.mon = period_mon;
        -- Taken before the charges are read: whatever it counts as
        -- committed, the reading below sees.
        s := pg_current_snapshot();
    END IF;

    WITH c AS MATERIALIZED (
        -- the period's charges by case and doctor: everything below sums these
        SELECT d.patient_type, d.revenue_code, d.stay_or_visit, d.doctor_id,
               sum(d.quantity) AS quantity, sum(d.hospital_fee) AS hospital_fee,
               sum(d.professional_fee) AS professional_fee
          FROM reports.department_charges(code, flag, per.start_date, per.end_date) d
         GROUP BY d.patient_type, d.revenue_code, d.stay_or_visit, d.doctor_id
    ), cases AS MATERIALIZED (
        SELECT c.patient_type, c.revenue_code, c.stay_or_visit, sum(c.quantity) AS quantity,
               sum(c.hospital_fee) AS hospital_fee, sum(c.professional_fee) AS professional_fee
          FROM c GROUP BY c.patient_type, c.revenue_code, c.stay_or_visit
    ), main AS (
        SELECT DISTINCT ON (c.patient_type, c.revenue_code, c.stay_or_visit) c.patient_type, c.doctor_id
          FROM c
          JOIN cases k ON k.patient_type = c.patient_type AND k.revenue_code = c.revenue_code
                      AND k.stay_or_visit = c.stay_or_visit
          LEFT JOIN patient_data.doctors dr ON dr.doctor_id = c.doctor_id
         WHERE k.quantity > 0
         ORDER BY c.patient_type, c.revenue_code, c.stay_or_visit, c.professional_fee DESC,
                  c.quantity DESC, dr.doctor_code NULLS LAST
    ), by_code AS (
        -- A case is one stay or visit with the revenue code, counted when its
        -- quantity in the period is above zero: a cancelled charge and its
        -- reversal make no case.
        INSERT INTO reports.tbrepmonthly (start_date, end_date, dept_code, option_flag, patient_type,
                revenue_code, description, quantity, hospital_fee, professional_fee, patients,
                computed_at, computed_by)
        SELECT per.start_date, per.end_date, code, flag, k.patient_type, k.revenue_code, r.description,
               sum(k.quantity), sum(k.hospital_fee), sum(k.professional_fee),
               count(*) FILTER (WHERE k.quantity > 0), now(), session_user
          FROM cases k
          JOIN billing.revenue_codes r ON r.revenue_code = k.revenue_code
         GROUP BY k.patient_type, k.revenue_code, r.description
        -- a code whose charges were all cancelled in the period shows nothing
        HAVING count(*) FILTER (WHERE k.quantity > 0) > 0 OR sum(k.quantity) <> 0
            OR sum(k.hospital_fee) <> 0 OR sum(k.professional_fee) <> 0
    ), by_doctor AS (
        -- By doctor: fees and quantities as charged under each doctor; each
        -- case counts once, under the doctor with the largest professional
        -- fee on it, so the doctors' totals equal the revenue codes' totals.
        -- Charges without a doctor are gathered on a line of their own.
        INSERT INTO reports.tbrepmonthlydoctors (start_date, end_date, dept_code, option_flag, patient_type,
                doctor_code, doctor_name, cases, quantity, hospital_fee, professional_fee, computed_at)
        SELECT per.start_date, per.end_date, code, flag, f.patient_type, coalesce(dr.doctor_code, ''),
               coalesce(dr.name, '(no doctor on the charge)'),
               (SELECT count(*) FROM main m
                 WHERE m.patient_type = f.patient_type AND m.doctor_id IS NOT DISTINCT FROM f.doctor_id),
               f.quantity, f.hospital_fee, f.professional_fee, now()
          FROM (SELECT c.patient_type, c.doctor_id, sum(c.quantity) AS quantity,
                       sum(c.hospital_fee) AS hospital_fee, sum(c.professional_fee) AS professional_fee
                  FROM c GROUP BY c.patient_type, c.doctor_id) f
          LEFT JOIN patient_data.doctors dr ON dr.doctor_id = f.doctor_id
         -- a doctor whose charges were all cancelled in the period shows nothing
         WHERE f.quantity <> 0 OR f.hospital_fee <> 0 OR f.professional_fee <> 0
            OR EXISTS (SELECT 1 FROM main m
                        WHERE m.patient_type = f.patient_type AND m.doctor_id IS NOT DISTINCT FROM f.doctor_id)
    )
    -- The period's month of the year-end summary, when the period is one.
    INSERT INTO reports.yearend_parts (dept_code, option_flag, report_year, mon, revenue_code,
            quantity, hospital_fee, professional_fee)
    SELECT code, flag, yr, period_mon, c.revenue_code, sum(c.quantity), sum(c.hospital_fee), sum(c.professional_fee)
      FROM c
     WHERE whole_month
     GROUP BY c.revenue_code;
    IF whole_month THEN
        PERFORM reports.year_part_kept(code, flag, yr, period_mon, s);
    END IF;

    -- The year-end rows run from January to the end of the period, the date
    -- their template prints as "as of", and are kept under that date: later
    -- charges wait for a later run, and a run of another month of the year
    -- keeps rows of its own.
    DELETE FROM reports.tbrepyearend
     WHERE report_year = yr AND dept_code = code AND option_flag = flag AND as_of = asof;
    INSERT INTO reports.tbrepyearend (report_year, dept_code, revenue_code, description, option_flag, as_of,
            q01, q02, q03, q04, q05, q06, q07, q08, q09, q10, q11, q12,
            a01, a02, a03, a04, a05, a06, a07, a08, a09, a10, a11, a12,
            quantity, hospital_fee, professional_fee, computed_at)
    SELECT yr, code, m.revenue_code, r.description, flag, asof,
           coalesce(sum(m.q) FILTER (WHERE m.mon = 1), 0), coalesce(sum(m.q) FILTER (WHERE m.mon = 2), 0),
           coalesce(sum(m.q) FILTER (WHERE m.mon = 3), 0), coalesce(sum(m.q) FILTER (WHERE m.mon = 4), 0),
           coalesce(sum(m.q) FILTER (WHERE m.mon = 5), 0), coalesce(sum(m.q) FILTER (WHERE m.mon = 6), 0),
           coalesce(sum(m.q) FILTER (WHERE m.mon = 7), 0), coalesce(sum(m.q) FILTER (WHERE m.mon = 8), 0),
           coalesce(sum(m.q) FILTER (WHERE m.mon = 9), 0), coalesce(sum(m.q) FILTER (WHERE m.mon = 10), 0),
           coalesce(sum(m.q) FILTER (WHERE m.mon = 11), 0), coalesce(sum(m.q) FILTER (WHERE m.mon = 12), 0),
           coalesce(sum(m.a) FILTER (WHERE m.mon = 1), 0), coalesce(sum(m.a) FILTER (WHERE m.mon = 2), 0),
           coalesce(sum(m.a) FILTER (WHERE m.mon = 3), 0), coalesce(sum(m.a) FILTER (WHERE m.mon = 4), 0),
           coalesce(sum(m.a) FILTER (WHERE m.mon = 5), 0), coalesce(sum(m.a) FILTER (WHERE m.mon = 6), 0),
           coalesce(sum(m.a) FILTER (WHERE m.mon = 7), 0), coalesce(sum(m.a) FILTER (WHERE m.mon = 8), 0),
           coalesce(sum(m.a) FILTER (WHERE m.mon = 9), 0), coalesce(sum(m.a) FILTER (WHERE m.mon = 10), 0),
           coalesce(sum(m.a) FILTER (WHERE m.mon = 11), 0), coalesce(sum(m.a) FILTER (WHERE m.mon = 12), 0),
           sum(m.q), sum(m.a), sum(m.pf), now()
      FROM (SELECT y.revenue_code, y.mon, y.quantity AS q, y.hospital_fee AS a, y.professional_fee AS pf
              FROM reports.department_year_parts(code, flag, yr,
                       CASE WHEN NOT whole_month THEN per.start_date END,
                       CASE WHEN NOT whole_month THEN per.end_date END) y
             -- whole months before the as-of date come from the kept parts;
             -- a month cut short by it is read through that date
             WHERE y.mon < extract(month FROM asof)
                OR (y.mon = extract(month FROM asof) AND asof = month_end)
            UNION ALL
            SELECT y.revenue_code, y.mon, y.quantity, y.hospital_fee, y.professional_fee
              FROM reports.department_year(code, flag, yr, asof) y
             WHERE y.mon = extract(month FROM asof) AND asof <> month_end) m
      JOIN billing.revenue_codes r ON r.revenue_code = m.revenue_code
     GROUP BY m.revenue_code, r.description;
END
$$;
